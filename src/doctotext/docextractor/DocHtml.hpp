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

class DocHtml final : public ChunkedTextExtractor {
  public:
    DocHtml() : ChunkedTextExtractor("html") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
