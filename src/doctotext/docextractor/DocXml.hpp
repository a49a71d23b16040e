#pragma once
// XML on a strict streaming parser (expat), UTF-8 only: the character data up to
// the end or the first error, unchanged and unseparated. Elements nested deeper
// than xml::kMaxXmlDepth are an error.
#include <optional>
#include <string>

#include "doctotext/docextractor/ChunkedTextExtractor.hpp"

namespace dlp::doctotext {

// The character data of an XML document up to its end or its first error; the
// error (absent at a normal end) is the text the extractor prints.
struct XmlTextResult {
    std::string text;
    std::optional<Error> error;
};

XmlTextResult XmlText(std::string_view document);

class DocXml final : public ChunkedTextExtractor {
public:
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;

protected:
    std::string_view Label() const override { return "xml"; }
};

}  // namespace dlp::doctotext
