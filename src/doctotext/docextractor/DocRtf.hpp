#pragma once
// RTF documents, as a word processor shows them (rtf/RtfReader.hpp), whatever name
// they were saved under (Word's "save as .doc" of an RTF).
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class DocRtf final : public TextExtractor {
  public:
    DocRtf() : TextExtractor("rtf") {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
