#pragma once
// Binary Excel workbooks (.xls): every cell's text, rows and sheets joined
// without separators.
#include "doctotext/docextractor/OfficeExtractor.hpp"

namespace dlp::doctotext {

class DocExcel final : public OfficeExtractor {
  public:
    DocExcel() : OfficeExtractor("xls", DocumentTask::Xls) {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
