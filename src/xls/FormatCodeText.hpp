#pragma once
// What the readers of number format codes share: ASCII case and UTF-8 steps.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/Utf8.hpp"

namespace dlp::xls::format_code {

constexpr char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool StartsWithNoCase(std::string_view s, std::string_view lowerPrefix) {
    if (s.size() < lowerPrefix.size()) return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i)
        if (Lower(s[i]) != lowerPrefix[i]) return false;
    return true;
}

// Bytes of the character at s[i] (1 for a stray byte, 0 at the end).
inline size_t CharLength(std::string_view s, size_t i) {
    if (i >= s.size()) return 0;
    return std::max<size_t>(Utf8SequenceLength(s, i), 1);
}

}  // namespace dlp::xls::format_code
