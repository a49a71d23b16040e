#include "doctotext/docextractor/DocRtf.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/rtf/RtfReader.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {

TextResult DocRtf::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    auto held = HoldWhole(source, "Error opening rtf file:", "Error reading rtf file:", ctx);
    if (!held) return {};
    auto text = rtf::RtfToText(held->View());
    if (!text) {
        ctx.Fail(Unread::Refused, "Error parsing rtf file:", text.error());
        return {};
    }
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
