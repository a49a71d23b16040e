#pragma once
// The body of an OpenDocument spreadsheet or presentation: the "content.xml" of
// its package (the package's other members are walked as archive members), routed
// here by the walk under mime::kOpenDocumentBody.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class DocOpenDocument final : public TextExtractor {
  public:
    DocOpenDocument() : TextExtractor("odf") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
