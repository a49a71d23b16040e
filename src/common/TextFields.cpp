/*
 * Trims and splits by narrowing views, so those results last only as long as the caller's text;
 * SplitAll alone copies its parts into strings.
 */
#include "common/TextFields.hpp"

namespace dlp {

bool IsAsciiSpace(char c) {
    // Compared directly, so neither the locale nor a negative char matters, as it would with
    // isspace.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && IsAsciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimXmlSpace(std::string_view s) {
    constexpr std::string_view kXmlSpace = " \t\r\n";
    const size_t first = s.find_first_not_of(kXmlSpace);
    if (first == std::string_view::npos) return {};
    // Both positions are inclusive, hence + 1: " a b " has first 1 and last 3, giving 3
    // characters.
    return s.substr(first, s.find_last_not_of(kXmlSpace) - first + 1);
}

std::vector<std::string_view> SplitFields(std::string_view s) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsAsciiSpace(s[i])) ++i;
        const size_t start = i;
        while (i < s.size() && !IsAsciiSpace(s[i])) ++i;
        // Trailing white space leaves start at the end of s, where no field begins.
        if (i > start) fields.push_back(s.substr(start, i - start));
    }
    return fields;
}

std::vector<std::string> SplitAll(std::string_view s, std::string_view sep) {
    std::vector<std::string> parts;
    for (;;) {
        const size_t at = s.find(sep);
        if (at == std::string_view::npos) break;
        parts.emplace_back(s.substr(0, at));
        s.remove_prefix(at + sep.size());
    }
    // The rest after the last separator, even when empty: "a,,b," split at "," gives "a", "", "b",
    // "".
    parts.emplace_back(s);
    return parts;
}

}  // namespace dlp
