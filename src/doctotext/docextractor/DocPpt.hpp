#pragma once
// Binary PowerPoint presentations (.ppt): the text of the slide drawings.
#include "doctotext/docextractor/OfficeExtractor.hpp"

namespace dlp::doctotext {

class DocPpt final : public OfficeExtractor {
  public:
    DocPpt() : OfficeExtractor("ppt", DocumentTask::Ppt) {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
