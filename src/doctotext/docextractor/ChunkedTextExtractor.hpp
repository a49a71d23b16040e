#pragma once
// Base of the text-like document extractors (text, HTML, XML, JSON): their
// callback forms hand the raw content to the handler in line-ended chunks,
// without any of the processing of their plain forms.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class ChunkedTextExtractor : public TextExtractor {
  protected:
    using TextExtractor::TextExtractor;
    CallbackResult Stream(const Source& source, const ExtractContext& ctx,
                          const Handler& handler) const final;
};

}  // namespace dlp::doctotext
