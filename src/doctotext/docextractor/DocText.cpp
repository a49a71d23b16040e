#include "doctotext/docextractor/DocText.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {

TextResult DocText::GetTextFromBuffer(std::string_view, std::string_view buffer, int64_t,
                                      std::string_view, int) const {
    Announce(Label(), SourceKind::Buffer);
    Stopwatch clock;
    return {std::string(buffer), clock.Elapsed()};
}

TextResult DocText::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                    int) const {
    Announce(Label(), SourceKind::File);
    Stopwatch clock;
    WholeFile file = ReadWholeFile(path);
    if (file.openError || file.readError) {
        DebugPrint("Error reading text file:", file.openError ? *file.openError : *file.readError);
        return {};
    }
    return {std::move(file.bytes), clock.Elapsed()};
}

}  // namespace dlp::doctotext
