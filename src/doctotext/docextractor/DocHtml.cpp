#include "doctotext/docextractor/DocHtml.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/docextractor/html/HtmlTokenizer.hpp"
#include "doctotext/docextractor/html/ScriptRemoval.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

// Length of a Unicode white-space character at the start of s (0 if none).
size_t SpaceAtFront(std::string_view s) {
    if (s.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (s.starts_with("\xC2\x85") || s.starts_with("\xC2\xA0")) return 2;
    if (s.size() < 3) return 0;
    const unsigned char b1 = static_cast<unsigned char>(s[1]);
    const unsigned char b2 = static_cast<unsigned char>(s[2]);
    if (c == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;                  // U+1680
    if (c == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) &&
        b2 >= 0x80)
        return 3;                                                          // U+2000..200A, 2028, 2029, 202F
    if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;                  // U+205F
    if (c == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;                  // U+3000
    return 0;
}

// Length of a Unicode white-space character at the end of s (0 if none).
size_t SpaceAtBack(std::string_view s) {
    for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        std::string_view tail = s.substr(s.size() - len);
        if (SpaceAtFront(tail) == len) return len;
    }
    return 0;
}

std::string_view TrimUnicodeSpace(std::string_view s) {
    for (size_t n; (n = SpaceAtFront(s)) > 0;) s.remove_prefix(n);
    for (size_t n; (n = SpaceAtBack(s)) > 0;) s.remove_suffix(n);
    return s;
}

}  // namespace

std::string HtmlText(std::string_view document) {
    const std::string cleaned = html::RemoveScripts(document);
    std::string text;
    html::TokenizeHtml(cleaned, [&text](std::string_view token) {
        if (!text.empty()) text.push_back(' ');
        text.append(TrimUnicodeSpace(token));
    });
    return text;
}

TextResult DocHtml::GetTextFromBuffer(std::string_view, std::string_view buffer, int64_t,
                                      std::string_view, int) const {
    Announce(Label(), SourceKind::Buffer);
    Stopwatch clock;
    std::string text = HtmlText(buffer);
    return {std::move(text), clock.Elapsed()};
}

TextResult DocHtml::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                    int) const {
    Announce(Label(), SourceKind::File);
    Stopwatch clock;
    WholeFile file = ReadWholeFile(path);
    if (file.openError) {
        DebugPrint("Error opening html file:", *file.openError);
        return {};
    }
    if (file.readError) {
        DebugPrint("Error reading html file:", *file.readError);
        return {};
    }
    std::string text = HtmlText(file.bytes);
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
