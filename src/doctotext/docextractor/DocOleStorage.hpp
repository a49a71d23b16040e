#pragma once
// Compound files of no narrower kind, read as Word documents (.doc).
#include "doctotext/docextractor/OfficeExtractor.hpp"

namespace dlp::doctotext {

class DocOleStorage final : public OfficeExtractor {
  public:
    DocOleStorage() : OfficeExtractor("ole", DocumentTask::Ole) {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
