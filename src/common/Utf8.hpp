#pragma once
// UTF-8 validation and repair. Text that leaves the process (D-Bus strings, JSON)
// must be valid UTF-8; bytes that are not become U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace dlp {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is invalid
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
size_t Utf8SequenceLength(std::string_view s, size_t i);
bool IsValidUtf8(std::string_view s);
// Each maximal invalid subpart replaced by U+FFFD.
std::string ToValidUtf8(std::string_view s);
// One code point (U+0000 to U+10FFFF) appended as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace dlp
