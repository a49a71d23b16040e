/*
 * Checks integer fields against rule strings by cutting each string into single rules and testing
 * them in order. The first failure ends the whole check, so one message comes back even when
 * several fields are wrong.
 */
#include "Interface/Requests/Validator.hpp"

#include "common/ConsoleLine.hpp"

namespace dlp {
namespace {

// Empty pieces are kept, and an empty s gives one empty piece. The pieces are views into s, which
// must outlive them; sep must not be empty, or pos would never advance.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> out;
    for (size_t pos = 0;;) {
        size_t next = s.find(sep, pos);
        out.push_back(
            s.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos) return out;
        pos = next + sep.size();
    }
}

std::optional<std::string> check(const FieldRule& f, std::string_view rule) {
    constexpr std::string_view kIn = "in=";
    if (!rule.starts_with(kIn)) return std::nullopt;  // "integer": D-Bus already gave an integer
    std::string listed;
    bool found = false;
    for (auto v : split(rule.substr(kIn.size()), ",")) {
        if (!listed.empty()) listed += ' ';
        listed += v;
        // Compared as text, so a listed "01" would not match the value 1.
        if (v == std::to_string(f.value)) found = true;
    }
    if (found) return std::nullopt;
    return std::string(f.field) + " is not in params [" + listed + "]";
}

}  // namespace

std::optional<std::string> ValidateRules(const std::vector<FieldRule>& rules) {
    for (const auto& f : rules) {
        for (auto r : split(f.rule, "||")) {
            if (auto msg = check(f, r)) {
                WriteStdoutLine("err: " + *msg);
                return msg;
            }
        }
    }
    return std::nullopt;
}

}  // namespace dlp
