#pragma once
// PDF documents through poppler: the text of every page in pdftotext's default
// reading order, pages joined without separators (each page's text ends with
// poppler's page break), then the contents of its annotations and the values of
// its form fields, a line each. A page poppler cannot read is reported and skipped; the
// pages of a long document are read on several cores at once. A buffer holds a
// document of the size argument's length (never beyond the buffer).
#include "doctotext/docextractor/OfficeExtractor.hpp"

namespace dlp::doctotext {

class DocPdf final : public OfficeExtractor {
  public:
    DocPdf() : OfficeExtractor("pdf", DocumentTask::Pdf) {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
