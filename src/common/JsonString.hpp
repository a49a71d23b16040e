#pragma once
// JSON string literals as the system's files and peers expect them: "<", ">" and "&"
// written as \u003c, \u003e, \u0026; U+2028 and U+2029 escaped; invalid UTF-8 as \ufffd;
// the usual escapes for quote, backslash and control characters; all else as itself.
#include <string>
#include <string_view>

namespace dlp {

// Appends s as a quoted JSON string to out.
void AppendJsonString(std::string& out, std::string_view s);
std::string JsonString(std::string_view s);

}  // namespace dlp
