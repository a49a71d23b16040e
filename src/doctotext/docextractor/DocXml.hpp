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
    DocXml() : ChunkedTextExtractor("xml") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
