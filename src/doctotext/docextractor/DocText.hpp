#pragma once
// UTF-8 (or any) plain text: the bytes unchanged, no charset work.
#include "doctotext/docextractor/ChunkedTextExtractor.hpp"

namespace dlp::doctotext {

class DocText final : public ChunkedTextExtractor {
  public:
    DocText() : ChunkedTextExtractor("text") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
