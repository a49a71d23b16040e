#include "doctotext/docextractor/DocWordX.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/docextractor/ooxml/NotADocument.hpp"
#include "doctotext/docextractor/word/WordConverter.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kLabel = "docx";
constexpr std::string_view kErrorMessage = "Error opening docx file:";

// A conversion error is reported, and the text read before it is kept: a
// document broken after its first paragraphs still has those checked.
TextResult Convert(std::string_view name, std::string_view content, int depth,
                   const Stopwatch& clock) {
    word::Converted c = word::ConvertToText(content);
    if (c.noDocument) return ooxml::WalkAsZipBuffer(kLabel, name, content, depth);
    if (c.error) {
        DebugPrint(kErrorMessage, *c.error);
        if (c.text.empty()) return {};
    }
    return {std::move(c.text), clock.Elapsed()};
}

}  // namespace

TextResult DocWordX::GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t,
                                       std::string_view, int depth) const {
    Announce(kLabel, SourceKind::Buffer);
    Stopwatch clock;
    return Convert(name, buffer, depth, clock);
}

TextResult DocWordX::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                     int depth) const {
    Announce(kLabel, SourceKind::File);
    Stopwatch clock;
    WholeFile file = ReadWholeFile(path);
    if (file.openError || file.readError) {
        DebugPrint(kErrorMessage, file.openError ? *file.openError : *file.readError);
        return {};
    }
    return Convert(path, file.bytes, depth, clock);
}

}  // namespace dlp::doctotext
