#pragma once
// JSON string literals: the text quoted and escaped, invalid UTF-8 replaced by U+FFFD.
#include <string>
#include <string_view>

namespace dlp {

void AppendJsonString(std::string& out, std::string_view text);
std::string JsonString(std::string_view text);

}  // namespace dlp
