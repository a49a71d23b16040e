#pragma once
// The text of a WordprocessingML part (the main document, a header, footer, notes or
// comments): for each paragraph, those inside table cells and text boxes included,
// the texts of its runs concatenated, then one LF. A tab in a run gives a tab, a
// break an LF, so that words on either side never run together, and a symbol
// (w:sym) its character. Of alternate content, the first choice whose requirements
// are understood is read, else the fallback (a second copy of a text box is not
// read twice). Deleted text and field codes give nothing.
#include <optional>
#include <string>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::doctotext::word {

// Appends the part's text to out; the parse error, if any, after the text read
// before it.
Status DocxText(ByteSource& part, std::string& out);

}  // namespace dlp::doctotext::word
