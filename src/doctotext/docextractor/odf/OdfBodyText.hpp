#pragma once
// The text of an OpenDocument's body as a reader sees it: its "content.xml", or a
// flat document (.fods, .fodp) whole. Each paragraph and heading gives its text and
// a line end; in a table, the paragraphs of a cell are joined by line ends, cells
// by a tab and rows by a line end (repeated cells and rows once, empty ones not at
// all); a sheet of a spreadsheet is preceded by its name; a slide's speaker notes
// follow its shapes, as the document orders them. The text of what lies outside the
// body (styles, metadata and settings of a flat document) follows the body's, its
// character data as the XML reader gives it.
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::doctotext::odf {

// Appends the document's text to out; the parse error, if any, after the text
// read before it.
Status OdfBodyText(ByteSource& document, std::string& out);
Status OdfBodyText(std::string_view document, std::string& out);

// Whether an XML document's first bytes open a flat OpenDocument spreadsheet or
// presentation (or its template): an office:document root naming that type.
bool IsFlatSpreadsheetOrPresentation(std::string_view head);

}  // namespace dlp::doctotext::odf
