#include "doctotext/docextractor/DocPptX.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/docextractor/ooxml/NotADocument.hpp"
#include "doctotext/docextractor/ooxml/OfficePackage.hpp"
#include "doctotext/docextractor/pptx/Presentation.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kLabel = "pptx";
constexpr std::string_view kMainPart = "ppt/presentation.xml";

}  // namespace

TextResult DocPptX::GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t,
                                      std::string_view, int depth) const {
    Announce(kLabel, SourceKind::Buffer);
    Stopwatch clock;
    auto package = ooxml::OfficePackage::OverBuffer(buffer);
    if (!package) {
        DebugPrint("Error creating pptx reader:", package.error());
        return {};
    }
    if (!ooxml::HoldsDocument(*package, kMainPart))
        return ooxml::WalkAsZipBuffer(kLabel, name, buffer, depth);
    std::string text = pptx::PresentationText(*package, pptx::WhiteSpace::Kept);
    return {std::move(text), clock.Elapsed()};
}

TextResult DocPptX::GetTextFromFile(std::string_view path, int64_t size, std::string_view,
                                    int depth) const {
    Announce(kLabel, SourceKind::File);
    Stopwatch clock;
    // A file that is no ZIP package gives empty results without a message.
    auto package = ooxml::OfficePackage::OpenPath(path);
    if (!package) return {};
    if (!ooxml::HoldsDocument(*package, kMainPart))
        return ooxml::WalkAsZipFile(kLabel, path, size, depth);
    std::string text = pptx::PresentationText(*package, pptx::WhiteSpace::NonBlank);
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
