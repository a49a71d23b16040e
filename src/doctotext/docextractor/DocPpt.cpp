#include "doctotext/docextractor/DocPpt.hpp"

#include "doc-parse/PptReader.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kLabel = "ppt";

TextResult extract(std::string_view bytes, const Stopwatch& clock) {
    auto text = docparse::extractPptText(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!text) {
        DebugPrint("Error reading ppt file:", text.error());
        return {};
    }
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace

TextResult DocPpt::GetTextFromBuffer(std::string_view, std::string_view buffer, int64_t,
                                     std::string_view, int) const {
    Announce(kLabel, SourceKind::Buffer);
    Stopwatch clock;
    return extract(buffer, clock);
}

TextResult DocPpt::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                   int) const {
    Announce(kLabel, SourceKind::File);
    Stopwatch clock;
    WholeFile file = ReadWholeFile(path);
    if (file.openError || file.readError) {
        DebugPrint("Error opening ppt file:", file.openError ? *file.openError : *file.readError);
        return {};
    }
    return extract(file.bytes, clock);
}

}  // namespace dlp::doctotext
