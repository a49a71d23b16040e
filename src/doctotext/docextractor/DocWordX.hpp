#pragma once
// Word OOXML documents (.docx) through the DOCX-to-text converter: one line per
// paragraph. RTF and OpenDocument text handed over as .docx are converted by
// their own rules; other content is its own text.
#include "doctotext/docextractor/OfficeExtractor.hpp"

namespace dlp::doctotext {

class DocWordX final : public OfficeExtractor {
  public:
    DocWordX() : OfficeExtractor("docx", DocumentTask::Docx) {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
