#pragma once
// PowerPoint OOXML presentations (.pptx): the character data of the slides in
// slide order; speaker notes are never part of it. The buffer form keeps white
// space between elements, the file form drops white-space-only text.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class DocPptX final : public TextExtractor {
  public:
    DocPptX() : TextExtractor("pptx") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
