#pragma once
// HTML: the text of an HTML5 tokenizer as a reader sees it: the text of inline
// elements (b, span, a, font, ...) joins the text around it; blocks, line breaks
// and cells are separated by single spaces, each trimmed of surrounding white
// space; scripts are left out; alternative texts and input values are read.
#include <string>

#include "doctotext/docextractor/ChunkedTextExtractor.hpp"

namespace dlp::doctotext {

// The text of an HTML document (the plain form's algorithm, without timing).
std::string HtmlText(std::string_view document);

// Where a piece of a page read in pieces ends: before its last '<' (never at its
// start); for a piece without one (a run of text longer than a piece), where no
// character reference and no UTF-8 sequence is cut; the whole piece when it ends
// the page or nothing better is found.
size_t HtmlPieceEnd(std::string_view piece, bool last);

class DocHtml final : public ChunkedTextExtractor {
  public:
    DocHtml() : ChunkedTextExtractor("html") {}

    // A page too large to hold whole, read in pieces of about kTextChunkSize that
    // end before a '<', each tokenized on its own (see HtmlPieceEnd) and its text
    // handed over: character references are decoded and tags left out as in the
    // whole page. The tokenizer starts each piece outside any tag, so the text of a
    // script, comment or attribute value that runs across a piece's end may be
    // searched as text; a keyword split by a tag at a piece's end still joins with
    // its other part, the search reading the pieces as one stream.
    Status SearchInPieces(ByteSource& bytes, std::string_view mimeType,
                          const ExtractContext& ctx) const override;

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
