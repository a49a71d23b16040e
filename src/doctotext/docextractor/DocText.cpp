#include "doctotext/docextractor/DocText.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {

TextResult DocText::Extract(const Source& source, const ExtractContext&) const {
    Stopwatch clock;
    if (!source.isFile) return {std::string(source.buffer), clock.Elapsed()};
    WholeFile file = ReadWholeFile(source.name);
    if (file.openError || file.readError) {
        DebugPrint("Error reading text file:", file.openError ? *file.openError : *file.readError);
        return {};
    }
    return {std::move(file.bytes), clock.Elapsed()};
}

}  // namespace dlp::doctotext
