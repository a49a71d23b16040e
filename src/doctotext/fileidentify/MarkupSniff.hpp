#pragma once
// The WHATWG MIME Sniffing patterns for HTML and XML, and the charset that text
// markup declares for itself.
#include <string>
#include <string_view>

namespace dlp::doctotext {

// After leading white space: one of the HTML tag patterns followed by a
// tag-terminating byte (space or '>').
bool LooksLikeHtml(std::string_view window);
// After leading white space: "<?xml".
bool LooksLikeXml(std::string_view window);

// An XML document whose root is HTML (XHTML): after its declaration, comments and
// processing instructions, a doctype of "html" or an "html" element.
bool XmlRootIsHtml(std::string_view window);

// The encoding named by an XML declaration at the start, lower-cased; empty if none.
std::string XmlDeclaredEncoding(std::string_view window);
// The charset named by a "charset=" inside the window (meta tags), lower-cased;
// empty if none.
std::string HtmlDeclaredCharset(std::string_view window);

}  // namespace dlp::doctotext
