#include "doctotext/docextractor/DocPpt.hpp"

#include "common/Bytes.hpp"
#include "doc-parse/PptReader.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {
namespace {

TextResult extract(std::string_view bytes, const Stopwatch& clock, const ExtractContext& ctx) {
    auto text = docparse::extractPptText(AsBytes(bytes));
    if (!text) {
        ctx.Fail(Unread::Refused, "Error reading ppt file:", text.error());
        return {};
    }
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace

TextResult DocPpt::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    auto held = HoldWhole(source, "Error opening ppt file:", "Error opening ppt file:", ctx);
    if (!held) return {};
    return extract(held->View(), clock, ctx);
}

}  // namespace dlp::doctotext
