#pragma once
// Characters a reader does not see inside a word: the soft hyphen (U+00AD), the
// zero-width space, non-joiner and joiner (U+200B-U+200D), the word joiner
// (U+2060) and the zero-width no-break space (U+FEFF). A keyword is searched with
// them taken out of the text, so that one of them inside a word does not hide it.
#include <cstddef>
#include <string>
#include <string_view>

namespace dlp::doctotext {

// Their UTF-8 forms.
inline constexpr std::string_view kIgnorables[] = {"\xC2\xAD",     "\xE2\x80\x8B", "\xE2\x80\x8C",
                                                   "\xE2\x80\x8D", "\xE2\x81\xA0", "\xEF\xBB\xBF"};
inline constexpr size_t kLongestIgnorable = 3;

// Where the first ignorable character starts, or npos. Reads the text a vector at
// a time: most texts hold none.
size_t FindIgnorable(std::string_view text);

// The text without its ignorable characters, appended to out; none is left, not
// even one that taking another out would make of the bytes around it.
void AppendWithoutIgnorables(std::string_view text, std::string& out);

// How many bytes at the end of the text may start an ignorable character that the
// text that follows completes (0 to 2).
size_t IgnorablePrefixAtEnd(std::string_view text);

}  // namespace dlp::doctotext
