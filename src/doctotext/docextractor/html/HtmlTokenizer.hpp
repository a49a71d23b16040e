#pragma once
// An HTML5 tokenizer reduced to what text extraction needs: it reports the text
// tokens of a document (runs of character data between tags and comments) and its
// tags, in document order, with character references decoded where HTML5 decodes
// them and CR / CRLF turned into LF. It builds no tree; the contents of raw-text
// elements (script, style, ...) are text tokens of their own, undecoded, those of
// a script marked as such. Comments and doctypes report nothing. Linear in the
// input, no recursion.
#include <span>
#include <string>
#include <string_view>

namespace dlp::doctotext::html {

// An attribute as written: its name (any case) and its value, its character
// references not yet decoded (AttributeValue decodes them).
struct Attribute {
    std::string_view name;
    std::string_view value;
};

// A start or end tag; the name lower-cased. A start tag keeps its first
// kMaxTagAttributes attributes.
inline constexpr size_t kMaxTagAttributes = 64;
struct Tag {
    std::string_view name;
    bool end = false;
    std::span<const Attribute> attributes;
};

class HtmlTokenSink {
  public:
    virtual ~HtmlTokenSink() = default;
    // A text token, never empty; `script` for the content of a script element.
    virtual void OnText(std::string_view text, bool script) = 0;
    virtual void OnTag(const Tag& tag) = 0;
};

void TokenizeHtml(std::string_view document, HtmlTokenSink& sink);

// The value of the tag's attribute of this name (ASCII, lower case) with its
// character references decoded; false when the tag has none.
bool AttributeValue(const Tag& tag, std::string_view lowerName, std::string& value);

}  // namespace dlp::doctotext::html
