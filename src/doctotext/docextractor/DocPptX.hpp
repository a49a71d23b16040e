#pragma once
// PowerPoint OOXML presentations (.pptx): the character data of the slides in
// slide order; speaker notes are never part of it. The buffer form keeps white
// space between elements, the file form drops white-space-only text.
#include "doctotext/docextractor/OfficeExtractor.hpp"

namespace dlp::doctotext {

class DocPptX final : public OfficeExtractor {
  public:
    DocPptX() : OfficeExtractor("pptx", DocumentTask::Pptx) {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
