#pragma once
// HTML: script bodies emptied, then the text tokens of an HTML5 tokenizer joined
// by single spaces, each trimmed of surrounding white space.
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
