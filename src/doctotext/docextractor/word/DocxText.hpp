#pragma once
// The text of a WordprocessingML main part ("word/document.xml"): for each
// paragraph, those inside table cells and text boxes included, the texts of its
// runs concatenated, then one LF. A tab in a run gives a tab and a break an LF, so
// that words on either side never run together. Deleted text, field codes and
// the fallback copy of alternate content (a second copy of a text box) give
// nothing.
#include <optional>
#include <string>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::doctotext::word {

// Appends the part's text to out; the parse error, if any, after the text read
// before it.
std::optional<Error> DocxText(ByteSource& part, std::string& out);

}  // namespace dlp::doctotext::word
