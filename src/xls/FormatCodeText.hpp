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

// The unit of a bracketed elapsed time ([h], [mm], [sss]: 'h', 'm' or 's'), or 0.
inline char ElapsedUnit(std::string_view inner) {
    const char unit = inner.empty() ? '\0' : Lower(inner[0]);
    if (unit != 'h' && unit != 'm' && unit != 's') return '\0';
    for (const char c : inner)
        if (Lower(c) != unit) return '\0';
    return unit;
}

// One step through the first section of a format code, at code[i]: the parts both
// readers of a code take alike.
struct Step {
    enum Kind {
        End,      // the section is over (an unquoted ';' or the end of the code)
        Literal,  // quoted text or a character after a backslash: text
        Layout,   // _x (the width of x) or *x (x repeated to fill): nothing shown
        Bracket,  // [...]: inside (a colour, a condition, a locale, elapsed time)
        Char,     // any other character: the reader's own
    } kind;
    std::string_view text;  // Literal: the text; Bracket: what the brackets hold
    size_t next = 0;        // where the step after this one starts (not for Char)
};

inline Step NextStep(std::string_view code, size_t i) {
    if (i >= code.size() || code[i] == ';') return {Step::End, {}, i};
    const char c = code[i];
    if (c == '"') {
        const size_t close = std::min(code.find('"', i + 1), code.size());
        return {Step::Literal, code.substr(i + 1, close - i - 1), close + 1};
    }
    if (c == '\\') {
        const size_t n = CharLength(code, i + 1);
        return {Step::Literal, code.substr(i + 1, n), i + 1 + n};
    }
    if (c == '_' || c == '*') return {Step::Layout, {}, i + 1 + CharLength(code, i + 1)};
    if (c == '[') {
        const size_t close = std::min(code.find(']', i + 1), code.size());
        return {Step::Bracket, code.substr(i + 1, close - i - 1), close + 1};
    }
    return {Step::Char, {}, i};
}

}  // namespace dlp::xls::format_code
