#pragma once
// Base of the text-like document extractors (text, HTML, XML, JSON): their
// callback forms hand the raw content to the handler in line-ended chunks,
// without any of the processing of their plain forms. Content too large to hold
// whole is searched as a stream: its bytes as the search reads them
// (SearchedBytes: turned into UTF-8, XML and JSON escapes decoded), markup left
// in (DocHtml reads its pages through the tokenizer instead). The search finds a
// keyword inside a run of text or a string; one that markup splits (a tag or a
// comment between its characters) is not found this way.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class ChunkedTextExtractor : public TextExtractor {
  protected:
    using TextExtractor::TextExtractor;
    CallbackResult Stream(const Source& source, const ExtractContext& ctx,
                          const Handler& handler) const final;

  public:
    bool StreamsSearch() const final { return true; }
    Status SearchInPieces(ByteSource& bytes, std::string_view mimeType,
                          const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
