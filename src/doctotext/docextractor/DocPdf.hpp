#pragma once
// PDF documents through poppler: the text of every page in pdftotext's default
// reading order, pages joined without separators (each page's text ends with
// poppler's page break). A page poppler cannot read is reported and skipped; the
// pages of a long document are read on several cores at once.
#include "doctotext/docextractor/WholeTextExtractor.hpp"

namespace dlp::doctotext {

class DocPdf final : public WholeTextExtractor {
  public:
    // size is the document's length in buffer (never beyond it).
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;
};

}  // namespace dlp::doctotext
