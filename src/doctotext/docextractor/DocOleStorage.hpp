#pragma once
// Compound files of no narrower kind, read as Word documents (.doc).
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class DocOleStorage final : public TextExtractor {
  public:
    DocOleStorage() : TextExtractor("ole") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
