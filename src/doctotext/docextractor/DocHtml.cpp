#include "doctotext/docextractor/DocHtml.hpp"

#include "common/PageFaults.hpp"
#include "common/Utf8.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/docextractor/charset/Utf8Decoder.hpp"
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
    // A page in another character set (a <meta charset> or the sniffer's guess) is
    // read as UTF-8.
    if (const std::string charset = CharsetOf(source.mimeType);
        !charset.empty() && charset != "utf-8") {
        auto decoder = Utf8Decoder::For(charset);
        if (!decoder) {
            DebugPrint("Error decoding html file:", decoder.error());
            return {};
        }
        return {HtmlText(decoder->DecodeAll(held->View())), clock.Elapsed()};
    }
    std::string text = HtmlText(held->View());
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
