#pragma once
// The text of an RTF document, as a word processor would show it: body, headers,
// footers and footnotes, without font tables, style sheets, pictures, document
// information or any "\*" destination. \uN characters and \'hh bytes decoded
// through the code page of the font in force (or the document's) come out as
// UTF-8. One pass over the bytes with the group stack kept in a vector, so that
// hostile nesting costs neither recursion nor more than kMaxRtfGroupDepth levels.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::doctotext::rtf {

// Deeper nesting than this is an error; real documents stay far below it.
inline constexpr size_t kMaxRtfGroupDepth = 1024;

// True when the bytes begin with "{\rtf".
bool LooksLikeRtf(std::string_view bytes);

// The document's text in UTF-8. A truncated or unbalanced document gives the text
// read up to its end; the error is for bytes that are not RTF and for nesting
// past kMaxRtfGroupDepth. Nothing after the brace that closes the document is read.
Result<std::string> RtfToText(std::string_view bytes);

}  // namespace dlp::doctotext::rtf
