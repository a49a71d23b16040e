#include "doctotext/docextractor/html/CharacterReference.hpp"

#include <algorithm>

#include "common/HexDigit.hpp"
#include "common/Utf8.hpp"
#include "doctotext/docextractor/html/NamedCharacterReferences.hpp"

namespace dlp::doctotext::html {
namespace {

// Numeric references to 0x80..0x9F mean the windows-1252 characters.
constexpr char32_t kC1Replacements[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
};

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

size_t DecodeNumeric(std::string_view s, size_t at, std::string& out) {
    size_t i = at + 2;  // past "&#"
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    const size_t digitsAt = i;
    uint32_t value = 0;
    for (; i < s.size(); ++i) {
        const int d = hex ? HexDigitValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) break;
        value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(d), 0x110000);
    }
    if (i == digitsAt) {  // no digits: not a reference
        out.push_back('&');
        return 1;
    }
    if (i < s.size() && s[i] == ';') ++i;
    char32_t cp = value;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    else if (cp >= 0x80 && cp <= 0x9F)
        cp = kC1Replacements[cp - 0x80];
    AppendUtf8(out, cp);
    return i - at;
}

// The longest name in the table that starts at s[at + 1], found by narrowing the
// sorted table one input byte at a time: each byte read costs one binary search,
// and no byte past the longest name in the table is read.
size_t DecodeNamed(std::string_view s, size_t at, std::string& out) {
    const NamedReference* lo = kNamedReferences;
    const NamedReference* hi = kNamedReferences + kNamedReferenceCount;
    const NamedReference* match = nullptr;
    const std::string_view name = s.substr(at + 1, kMaxReferenceNameLength);
    for (size_t k = 0; k < name.size() && lo != hi; ++k) {
        // Within [lo, hi) the names share their first k bytes, so they are ordered
        // by their byte k, a name that ends before it coming first.
        auto byteAt = [k](const NamedReference& r) {
            return r.name.size() > k ? static_cast<int>(static_cast<unsigned char>(r.name[k])) : -1;
        };
        const int c = static_cast<unsigned char>(name[k]);
        lo = std::lower_bound(lo, hi, c,
                              [&](const NamedReference& r, int v) { return byteAt(r) < v; });
        hi = std::upper_bound(lo, hi, c,
                              [&](int v, const NamedReference& r) { return v < byteAt(r); });
        if (lo != hi && lo->name.size() == k + 1) match = lo;
    }
    if (match == nullptr) {
        out.push_back('&');
        return 1;
    }
    out.append(match->value);
    return match->name.size() + 1;
}

}  // namespace

size_t DecodeCharacterReference(std::string_view s, size_t at, std::string& out) {
    if (at + 1 < s.size()) {
        if (s[at + 1] == '#') return DecodeNumeric(s, at, out);
        if (IsAsciiAlnum(s[at + 1])) return DecodeNamed(s, at, out);
    }
    out.push_back('&');
    return 1;
}

}  // namespace dlp::doctotext::html
