#pragma once
// Trimming and splitting of short texts: MIME types, switch values, rule lists, table
// lines. Each names the white space it means, since the formats differ.
#include <string>
#include <string_view>
#include <vector>

namespace dlp {

// White space as the C locale's isspace has it: space, \t, \n, \v, \f and \r.
bool IsAsciiSpace(char c);

// s without leading and trailing ASCII white space (IsAsciiSpace).
std::string_view TrimSpace(std::string_view s);

// s without leading and trailing XML white space: space, \t, \r and \n only (a \v
// or \f is data in XML).
std::string_view TrimXmlSpace(std::string_view s);

// The fields of s separated by runs of ASCII white space; no field is empty.
std::vector<std::string_view> SplitFields(std::string_view s);

// The parts of s between occurrences of sep, empty ones included: an empty text
// gives one empty part, and n separators give n + 1 parts.
std::vector<std::string> SplitAll(std::string_view s, std::string_view sep);

}  // namespace dlp
