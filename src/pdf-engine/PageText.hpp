#pragma once
// The text of one page, in pdftotext's default reading order (poppler's
// non-raw, non-physical layout), as UTF-8.
#include <poppler-document.h>

#include <string>

#include "common/Error.hpp"

namespace dlp::engines::pdf {

// The text of page index (0-based), or why it could not be read. A page that
// poppler cannot make is skipped: it reads as empty text. A page fails when poppler
// reported an error while reading it and it gave nothing but white space (a page
// whose content cannot be decoded still gives its page break). Poppler's
// exceptions are the page's failure too.
Result<std::string> PageText(const poppler::document& doc, int index);

}  // namespace dlp::engines::pdf
