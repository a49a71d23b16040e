#pragma once
// Plain text in the character set its MIME type names (UTF-8 without one), as UTF-8;
// sequences the set does not define read as U+FFFD.
#include "doctotext/docextractor/ChunkedTextExtractor.hpp"

namespace dlp::doctotext {

class DocText final : public ChunkedTextExtractor {
  public:
    DocText() : ChunkedTextExtractor("text") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
