#pragma once
// The character data of an XML document, read without expat while the document keeps
// to a plain subset of XML: ASCII names, an optional version 1.0 declaration in UTF-8,
// elements, attributes, character references and the predefined entities, CDATA
// sections, comments and processing instructions, and no document type declaration.
// Within that subset the scan enforces what the strict parser (XmlEvents) enforces and
// gives the text its character data gives; it reads several times faster. At anything
// else, a malformed document included, it gives up, and the caller reads the document
// with the strict parser, which then gives the exact text and error.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"

namespace dlp::doctotext::xml {

// True when the whole document was read and is well formed: text then ends with its
// character data, line ends normalised to LF. False when the document leaves the
// subset, goes deeper than maxDepth open elements or cannot be read; text then ends
// with a part of it, which the caller drops.
bool ScanXmlText(std::string_view document, std::string& text, size_t maxDepth);
bool ScanXmlText(ByteSource& source, std::string& text, size_t maxDepth);

}  // namespace dlp::doctotext::xml
