#include "doctotext/docextractor/ooxml/NotADocument.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"

namespace dlp::doctotext::ooxml {
namespace {

void SayWhy(std::string_view label) {
    DebugPrint(label, "package without its document parts, read as a zip archive");
}

TextResult Walk(const Source& content, std::string_view type, const ExtractContext& ctx) {
    const Source zip = content.isFile
                           ? Source::File(content.name, content.size, type, content.fd)
                           : Source::Buffer(content.name, content.buffer,
                                            static_cast<int64_t>(content.buffer.size()), type);
    return ctx.Registry().Find(type).extractor.Run(zip, ctx.At(ctx.depth + 1));
}

}  // namespace

bool HoldsDocument(OfficePackage& package, std::string_view mainPart) {
    return package.HasMembers({kContentTypesPart, mainPart});
}

TextResult WalkAsZip(std::string_view label, const Source& content, const ExtractContext& ctx) {
    SayWhy(label);
    return Walk(content, mime::kZip, ctx);
}

void AppendOtherMembers(const Source& content, const ExtractContext& ctx, std::string& text) {
    text += Walk(content, mime::kOfficePackageMembers, ctx).text;
}

}  // namespace dlp::doctotext::ooxml
