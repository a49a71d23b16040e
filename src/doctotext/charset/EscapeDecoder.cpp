/*
 * Replaces XML references or JSON backslash escapes with UTF-8 and copies all other bytes through.
 * One loop jumps from lead byte to lead byte and lets the reader for the syntax judge what
 * follows; the reader reports the bytes it used, or that the input ended too soon to tell. Whole
 * strings and streamed sources share that loop. The streamed form keeps an undecided tail and puts
 * the next chunk behind it.
 */
#include "doctotext/charset/EscapeDecoder.hpp"

#include <algorithm>
#include <cstring>

#include "common/HexDigit.hpp"
#include "common/Utf8.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"

namespace dlp::doctotext {
namespace {

constexpr size_t kReadSize = 64 * 1024;
// The longest escape read: "&#x0010FFFF;" and "\uD83D\uDE00" (with leading zeros a
// reference may be longer; it then passes as it is).
constexpr size_t kLongestEscape = 12;
constexpr char32_t kReplacement = 0xFFFD;

// Zero is refused along with surrogates and values past the Unicode range, so "&#0;" stays as
// written instead of putting a NUL into the text.
bool IsScalar(char32_t cp) {
    return cp != 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// What an escape at s[0] came to: `used` bytes read (0: not an escape, the first
// byte passes as it is), or more input needed to tell.
struct Step {
    size_t used = 0;
    bool needMore = false;
};

Step XmlReference(std::string_view s, std::string& out) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& [name, c] : kEntities) {
        if (s.starts_with(name)) {
            out.push_back(c);
            return {name.size(), false};
        }
        // s is all the input there is, so this holds only when it ends inside a possible entity:
        // "&am" has to wait, "&ab" does not.
        if (name.starts_with(s)) return {0, true};
    }
    if (s.size() < 2 || s[1] != '#') return {0, s.size() < 2};
    const bool hex = s.size() > 2 && (s[2] == 'x' || s[2] == 'X');
    size_t i = hex ? 3 : 2;
    char32_t cp = 0;
    const size_t digitsAt = i;
    for (; i < s.size() && i < kLongestEscape; ++i) {
        const int d = hex ? HexDigitValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) break;
        // Capped one past the highest code point, so a long run of digits cannot wrap round to a
        // valid character; IsScalar then refuses the capped value. "&#x41;" gives 4 * 16 + 1 = 65,
        // the letter A.
        cp = std::min<char32_t>(cp * (hex ? 16 : 10) + static_cast<char32_t>(d), 0x110000);
    }
    if (i == s.size() && i < kLongestEscape) return {0, true};
    if (i == digitsAt || i >= s.size() || s[i] != ';' || !IsScalar(cp)) return {0, false};
    AppendUtf8(out, cp);
    return {i + 1, false};
}

// Four hexadecimal digits at s[at]; -1 when they are not there, -2 when the input
// ends first.
int64_t Hex4(std::string_view s, size_t at) {
    int64_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        // The end is tested digit by digit, so "0G" is refused at once instead of waiting for two
        // more bytes.
        if (i >= s.size()) return -2;
        const int d = HexDigitValue(s[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

Step JsonEscape(std::string_view s, std::string& out) {
    if (s.size() < 2) return {0, true};
    // The two strings pair up by position: 'n' is at index 5 in kFrom and the line feed at index 5
    // in kTo. An addition must go into both at the same place.
    static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
    if (const size_t k = kFrom.find(s[1]); k != std::string_view::npos) {
        out.push_back(kTo[k]);
        return {2, false};
    }
    if (s[1] != 'u') return {0, false};
    const int64_t high = Hex4(s, 2);
    if (high == -2) return {0, true};
    if (high < 0) return {0, false};
    if (high >= 0xD800 && high <= 0xDBFF) {
        if (s.size() < 8) return {0, true};
        if (s[6] == '\\' && s[7] == 'u') {
            const int64_t low = Hex4(s, 8);
            if (low == -2) return {0, true};
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(
                    out, static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)));
                return {12, false};
            }
        }
        AppendUtf8(out, kReplacement);
        return {6, false};
    }
    AppendUtf8(out, high == 0 || (high >= 0xDC00 && high <= 0xDFFF) ? kReplacement
                                                                    : static_cast<char32_t>(high));
    return {6, false};
}

// Decodes in into out; returns the bytes consumed: all of them when last, else up
// to an escape that the rest of the input may complete.
size_t Decode(std::string_view in, EscapeSyntax syntax, bool last, std::string& out) {
    const char lead = syntax == EscapeSyntax::Xml ? '&' : '\\';
    size_t at = 0;
    while (at < in.size()) {
        const char* hit =
            static_cast<const char*>(std::memchr(in.data() + at, lead, in.size() - at));
        const size_t esc = hit ? static_cast<size_t>(hit - in.data()) : in.size();
        out.append(in.substr(at, esc - at));
        if (esc == in.size()) return in.size();
        const std::string_view rest = in.substr(esc);
        Step step = syntax == EscapeSyntax::Xml ? XmlReference(rest, out) : JsonEscape(rest, out);
        // Returning esc leaves the lead byte and all after it to the caller, to be offered again
        // with more input. This relies on the readers writing nothing to out unless they report
        // used bytes.
        if (step.needMore && !last) return esc;
        // Just the lead byte is passed, and the search resumes right behind it, so "&&lt;" still
        // gives "&<".
        if (step.used == 0) {
            out.push_back(lead);
            step.used = 1;
        }
        at = esc + step.used;
    }
    return in.size();
}

}  // namespace

std::optional<EscapeSyntax> EscapeSyntaxOf(std::string_view mimeType) {
    // Parameters after a space or semicolon are cut off for the exact comparisons. A leading space
    // would leave m empty, so callers trim first.
    const std::string_view m = mimeType.substr(0, mimeType.find_first_of(" ;"));
    if (m == mime::kJson) return EscapeSyntax::Json;
    if (mimeType.starts_with(mime::kXmlPrefix) || m == mime::kOpenDocumentBody)
        return EscapeSyntax::Xml;
    return std::nullopt;
}

std::string DecodeEscapes(std::string_view bytes, EscapeSyntax syntax) {
    std::string out;
    // No escape decodes to more bytes than it occupies, so this one reservation is enough.
    out.reserve(bytes.size());
    Decode(bytes, syntax, true, out);
    return out;
}

Result<size_t> EscapeDecodingSource::Read(char* dst, size_t n) {
    // A chunk may decode to nothing when it holds only the start of an escape. Returning 0 then
    // would look like the end of the source, so reading goes on.
    while (outAt_ == out_.size()) {
        if (ended_) return 0;
        out_.clear();
        outAt_ = 0;
        if (chunk_.empty()) chunk_.resize(kReadSize);
        auto got = raw_.Read(chunk_.data(), chunk_.size());
        if (!got) return Fail(got.error());
        in_.append(chunk_.data(), *got);
        ended_ = *got == 0;
        // The empty read that sets ended_ still leads to a decode, which flushes a tail kept from
        // earlier chunks.
        const size_t used = Decode(in_, syntax_, ended_, out_);
        // What stays is a cut escape of fewer than 12 bytes, so in_ does not grow with the
        // document.
        in_.erase(0, used);
    }
    const size_t k = std::min(n, out_.size() - outAt_);
    std::memcpy(dst, out_.data() + outAt_, k);
    outAt_ += k;
    return k;
}

}  // namespace dlp::doctotext
