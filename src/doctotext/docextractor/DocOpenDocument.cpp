#include "doctotext/docextractor/DocOpenDocument.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/odf/OdfBodyText.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {

TextResult DocOpenDocument::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    auto held = HoldWhole(source, "Error opening odf file:", "Error reading odf file:", ctx);
    if (!held) return {};
    std::string text;
    const Status parsed = odf::OdfBodyText(held->View(), text);
    if (!parsed) ctx.Fail(Unread::Refused, "Error decoding odf file:", parsed.error());
    return {std::move(text), clock.Elapsed(), !parsed};
}

}  // namespace dlp::doctotext
