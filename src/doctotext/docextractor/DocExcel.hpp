#pragma once
// Binary Excel workbooks (.xls): every cell's text, rows and sheets joined
// without separators.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class DocExcel final : public TextExtractor {
  public:
    DocExcel() : TextExtractor("xls") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
