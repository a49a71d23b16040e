#pragma once
// Excel workbooks (.xlsx): every cell's text, rows and sheets joined without
// separators, numbers as their format shows them (see xls/NumberFormat.hpp).
#include "doctotext/docextractor/OfficeExtractor.hpp"

namespace dlp::doctotext {

class DocExcelX final : public OfficeExtractor {
  public:
    DocExcelX() : OfficeExtractor("xlsx", DocumentTask::Xlsx) {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
