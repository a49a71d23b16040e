/*
 * Checks, repairs, writes and trims UTF-8 by looking at a lead byte and then at what follows it. A
 * table of leads gives the sequence length and the range of the second byte, and one prefix scan
 * serves both validation and repair. Trimming is separate: it compares byte patterns of white
 * space at either end and does not validate the rest.
 */
#include "common/Utf8.hpp"

namespace dlp {
namespace {

struct Lead {
    size_t length;         // 0 for a byte that cannot start a sequence
    unsigned char lo, hi;  // allowed range of the second byte
};

Lead leadOf(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    // The narrower second-byte ranges do the rest of the checking: E0 and F0 shut out overlong
    // forms, ED shuts out surrogates (ED A0 and up), and F4 shuts out code points above U+10FFFF.
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// Number of bytes from s[i] that form a well-formed (possibly incomplete) prefix.
size_t wellFormedPrefix(std::string_view s, size_t i, const Lead& lead) {
    size_t k = 1;
    while (k < lead.length && i + k < s.size()) {
        auto c = static_cast<unsigned char>(s[i + k]);
        // Only the second byte has a range that depends on the lead; later ones need just the
        // 10xxxxxx form.
        bool ok = k == 1 ? (c >= lead.lo && c <= lead.hi) : (c & 0xC0) == 0x80;
        if (!ok) break;
        ++k;
    }
    return k;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view s, size_t i) {
    // Reads s[i] unchecked, so i must be below s.size().
    Lead lead = leadOf(static_cast<unsigned char>(s[i]));
    if (lead.length <= 1) return lead.length;
    return wellFormedPrefix(s, i, lead) == lead.length ? lead.length : 0;
}

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = Utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string ToValidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = Utf8SequenceLength(s, i);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        Lead lead = leadOf(static_cast<unsigned char>(s[i]));
        out.append("\xEF\xBF\xBD");
        // Skips the whole broken prefix for one U+FFFD. In E2 82 41 the scan stops at 41 with k =
        // 2, so E2 82 becomes one mark and 41 is kept as "A". A stray 80 has length 0 and is
        // skipped alone; either way i moves on by at least 1.
        i += lead.length ? wellFormedPrefix(s, i, lead) : 1;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    char buf[4];
    out.append(buf, static_cast<size_t>(WriteUtf8(buf, cp) - buf));
}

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
    if (c == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
    if (c == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) &&
        b2 >= 0x80)
        return 3;                                         // U+2000..200A, 2028, 2029, 202F
    if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
    return 0;
}

// Length of a Unicode white-space character at the end of s (0 if none).
size_t SpaceAtBack(std::string_view s) {
    // Tries tails of 1 to 3 bytes and wants the character to fill the tail exactly: for a space
    // followed by "a", the two-byte tail gives 1, not 2, so nothing is trimmed.
    for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        std::string_view tail = s.substr(s.size() - len);
        if (SpaceAtFront(tail) == len) return len;
    }
    return 0;
}

}  // namespace

std::string_view TrimUnicodeSpace(std::string_view s) {
    for (size_t n; (n = SpaceAtFront(s)) > 0;) s.remove_prefix(n);
    for (size_t n; (n = SpaceAtBack(s)) > 0;) s.remove_suffix(n);
    return s;
}

}  // namespace dlp
