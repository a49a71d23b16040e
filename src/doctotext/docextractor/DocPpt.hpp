#pragma once
// Binary PowerPoint presentations (.ppt): the text of the slide drawings.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class DocPpt final : public TextExtractor {
  public:
    DocPpt() : TextExtractor("ppt") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
