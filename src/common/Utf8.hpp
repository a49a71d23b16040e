#pragma once
// UTF-8 validation and repair. Text that leaves the process (D-Bus strings, JSON)
// must be valid UTF-8; bytes that are not become U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace dlp {

// The length of the UTF-8 sequence a lead byte starts (1 to 4), or 0 for a byte no
// sequence starts with (a continuation byte, C0, C1, F5 to FF).
inline size_t Utf8LeadLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}
// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is invalid
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
size_t Utf8SequenceLength(std::string_view s, size_t i);
bool IsValidUtf8(std::string_view s);
// Each maximal invalid subpart replaced by U+FFFD.
std::string ToValidUtf8(std::string_view s);
// One code point (U+0000 to U+10FFFF) appended as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// One code point written as UTF-8 at `dst` (room for four bytes); returns the
// end of what was written. For decoders that fill a string sized beforehand.
inline char* WriteUtf8(char* dst, char32_t cp) {
    if (cp < 0x80) {
        *dst++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *dst++ = static_cast<char>(0xC0 | (cp >> 6));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *dst++ = static_cast<char>(0xE0 | (cp >> 12));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *dst++ = static_cast<char>(0xF0 | (cp >> 18));
        *dst++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return dst;
}
// s without its leading and trailing Unicode white space (the ASCII spaces and
// controls \t..\r, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000).
std::string_view TrimUnicodeSpace(std::string_view s);

}  // namespace dlp
