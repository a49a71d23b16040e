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
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;

protected:
    std::string_view Label() const override { return "html"; }
};

}  // namespace dlp::doctotext
