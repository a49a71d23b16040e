#include "doctotext/docextractor/DocPptX.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/ooxml/NotADocument.hpp"
#include "doctotext/docextractor/ooxml/OfficePackage.hpp"
#include "doctotext/docextractor/pptx/Presentation.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kLabel = "pptx";
constexpr std::string_view kMainPart = "ppt/presentation.xml";

}  // namespace

TextResult DocPptX::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    auto package = source.isFile ? ooxml::OfficePackage::Open(source, ctx)
                                 : ooxml::OfficePackage::OverBuffer(source.buffer, ctx);
    if (!package) {
        // A file that is no ZIP package gives empty results without a message.
        if (!source.isFile) DebugPrint("Error creating pptx reader:", package.error());
        ctx.NoteUnread(package.error().code ? Unread::CannotRead : Unread::Refused,
                       package.error().message);
        return {};
    }
    if (!ooxml::HoldsDocument(*package, kMainPart)) return ooxml::WalkAsZip(kLabel, source, ctx);
    // The file form drops white-space-only text; the buffer form keeps it.
    std::string text = pptx::PresentationText(
        *package, source.isFile ? pptx::WhiteSpace::NonBlank : pptx::WhiteSpace::Kept);
    ooxml::AppendOtherMembers(source, ctx, text);
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
