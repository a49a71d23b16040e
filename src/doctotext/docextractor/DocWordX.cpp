#include "doctotext/docextractor/DocWordX.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/ooxml/NotADocument.hpp"
#include "doctotext/docextractor/word/WordConverter.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kLabel = "docx";
constexpr std::string_view kErrorMessage = "Error opening docx file:";

// A conversion error is reported, and the text read before it is kept: a
// document broken after its first paragraphs still has those checked.
TextResult Convert(std::string_view name, std::string_view content, const ExtractContext& ctx,
                   const Stopwatch& clock) {
    word::Converted c = word::ConvertToText(content, ctx);
    const Source package = Source::Buffer(name, content, 0);
    if (c.noDocument) return ooxml::WalkAsZip(kLabel, package, ctx);
    if (c.error) ctx.Fail(Unread::Refused, kErrorMessage, *c.error);
    if (c.package) ooxml::AppendOtherMembers(package, ctx, c.text);
    if (c.error && c.text.empty()) return {};
    return {std::move(c.text), clock.Elapsed()};
}

}  // namespace

TextResult DocWordX::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    auto held = HoldWhole(source, kErrorMessage, kErrorMessage, ctx);
    if (!held) return {};
    return Convert(source.name, held->View(), ctx, clock);
}

}  // namespace dlp::doctotext
