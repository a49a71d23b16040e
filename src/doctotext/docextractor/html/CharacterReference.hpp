#pragma once
// Decoding of one character reference ("&amp;", "&#x41;", "&notin;") by the HTML5
// rules: the longest named reference wins, numeric references are mapped as the
// standard says (NUL, surrogates and out-of-range values to U+FFFD, C1 controls
// through windows-1252).
#include <string>
#include <string_view>

namespace dlp::doctotext::html {

// s[at] == '&'. Appends the decoded text (or a literal '&' when no reference
// starts here) to out and returns the number of input bytes consumed. Reads the
// digits of a numeric reference, and at most kMaxReferenceNameLength bytes for a
// named one, whatever follows.
size_t DecodeCharacterReference(std::string_view s, size_t at, std::string& out);

}  // namespace dlp::doctotext::html
