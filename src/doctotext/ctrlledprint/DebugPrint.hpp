#pragma once
// The library's debug print switch. While it is on, diagnostics go to standard
// output, one line per message, items separated by single spaces; while it is off
// they are not even formatted. The switch is set from DEBUG on every library Init.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/Error.hpp"

namespace dlp::doctotext {

inline constexpr const char* kDebugEnvVar = "DEBUG";

// True for the values that turn a switch on: after trimming surrounding white space
// and lower-casing, exactly "1", "on", "yes" or "true". Absent means off.
bool ParseSwitchValue(const char* value);

// Reads the environment variable into the switch (unset or empty: off).
void SetDebugFromEnv(const char* var = kDebugEnvVar);
void SetDebug(bool on);
bool IsDebug();

// Writes one whole line to standard output (a single write, so concurrent lines
// do not interleave).
void PrintLine(std::string_view line);

namespace detail {
inline void AppendItem(std::string& out, std::string_view s) {
    out.append(s);
}
inline void AppendItem(std::string& out, const char* s) {
    out.append(s);
}
inline void AppendItem(std::string& out, const std::string& s) {
    out.append(s);
}
inline void AppendItem(std::string& out, const Error& e) {
    out.append(e.message);
}
inline void AppendItem(std::string& out, const std::optional<Error>& e) {
    out.append(e ? std::string_view(e->message) : std::string_view("<nil>"));
}
// An outcome as its error, "<nil>" when it succeeded (its value is not printed).
template <class T>
void AppendItem(std::string& out, const std::expected<T, Error>& r) {
    out.append(r ? std::string_view("<nil>") : std::string_view(r.error().message));
}
template <class T>
requires std::is_integral_v<T>
void AppendItem(std::string& out, T v) {
    out.append(std::to_string(v));
}
}  // namespace detail

// Joins the items with single spaces into one line (numbers in decimal, errors as
// their message, an absent error or a success as "<nil>").
template <class... Items>
std::string JoinItems(const Items&... items) {
    std::string line;
    bool first = true;
    ((first ? void(first = false) : line.push_back(' '), detail::AppendItem(line, items)), ...);
    return line;
}

// Prints the items as one line when the debug switch is on.
template <class... Items>
void DebugPrint(const Items&... items) {
    if (!IsDebug()) return;
    PrintLine(JoinItems(items...));
}

}  // namespace dlp::doctotext
