#include "doctotext/docextractor/DocHtml.hpp"

#include "common/PageFaults.hpp"
#include "common/Utf8.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/docextractor/html/HtmlTokenizer.hpp"
#include "doctotext/docextractor/html/ScriptRemoval.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {

std::string HtmlText(std::string_view document) {
    std::string emptied;
    const std::string_view cleaned = html::RemoveScripts(document, emptied);
    std::string text;
    // The text is rarely longer than the markup it comes from.
    ReserveLarge(text, cleaned.size());
    html::TokenizeHtml(cleaned, [&text](std::string_view token) {
        if (!text.empty()) text.push_back(' ');
        text.append(TrimUnicodeSpace(token));
    });
    return text;
}

TextResult DocHtml::Extract(const Source& source, const ExtractContext&) const {
    Stopwatch clock;
    auto held = HoldWhole(source, "Error opening html file:", "Error reading html file:");
    if (!held) return {};
    std::string text = HtmlText(held->View());
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
