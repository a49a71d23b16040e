#pragma once
// An HTML5 tokenizer reduced to what text extraction needs: it reports the text
// tokens of a document (runs of character data between tags, comments and
// doctypes) in document order, with character references decoded where HTML5
// decodes them and CR / CRLF turned into LF. It builds no tree; the contents of
// raw-text elements (script, style, ...) are text tokens of their own, undecoded.
// Linear in the input, no recursion.
#include <functional>
#include <string>
#include <string_view>

namespace dlp::doctotext::html {

using TextTokenSink = std::function<void(std::string_view text)>;

void TokenizeHtml(std::string_view document, const TextTokenSink& onText);

}  // namespace dlp::doctotext::html
