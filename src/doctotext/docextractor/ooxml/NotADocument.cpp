#include "doctotext/docextractor/ooxml/NotADocument.hpp"

#include "doctotext/compressextractor/TextExtractorFactory.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"

namespace dlp::doctotext::ooxml {
namespace {

void SayWhy(std::string_view label) {
    DebugPrint(label, "package without its document parts, read as a zip archive");
}

}  // namespace

bool HoldsDocument(OfficePackage& package, std::string_view mainPart) {
    return package.HasMembers({kContentTypesPart, mainPart});
}

TextResult WalkAsZipFile(std::string_view label, std::string_view path, int64_t size, int depth) {
    SayWhy(label);
    return compress::TextExtractorFactory(mime::kZip)
        .GetTextFromFile(path, size, mime::kZip, depth + 1);
}

TextResult WalkAsZipBuffer(std::string_view label, std::string_view name, std::string_view bytes,
                           int depth) {
    SayWhy(label);
    return compress::TextExtractorFactory(mime::kZip)
        .GetTextFromBuffer(name, bytes, static_cast<int64_t>(bytes.size()), mime::kZip, depth + 1);
}

}  // namespace dlp::doctotext::ooxml
