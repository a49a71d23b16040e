#pragma once
// The text of an OpenDocument text's "content.xml": for each paragraph and
// heading its text, then one LF. Runs of spaces (text:s), tabs and line breaks
// give their characters.
#include <optional>
#include <string>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::doctotext::word {

// Appends the part's text to out; the parse error, if any, after the text read
// before it.
Status OdtText(ByteSource& part, std::string& out);

}  // namespace dlp::doctotext::word
