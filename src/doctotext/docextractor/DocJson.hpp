#pragma once
// JSON, strictly read (RFC 8259): the strings among the member values and array
// elements, each followed by one space; names, numbers and literals give nothing.
// A document is read as a stream (JsonStringScanner): no tree is built, so a file
// costs its text and one piece of it.
#include <string>

#include "doctotext/docextractor/ChunkedTextExtractor.hpp"

namespace dlp::doctotext {

// Nesting limit: a value inside more objects and arrays than this is refused (the
// whole document, with a depth error).
inline constexpr size_t kMaxJsonDepth = 1024;

// The strings of a JSON document, each followed by one space; an error for
// anything that is not one RFC 8259 JSON text or is nested too deeply.
Result<std::string> JsonText(std::string_view bytes);

class DocJson final : public ChunkedTextExtractor {
  public:
    DocJson() : ChunkedTextExtractor("json") {}
    // Every string, member name and number of a document is in its bytes, escapes
    // decoded: the check needs no tree.
    bool SearchedAsStreamAtAnySize() const override { return true; }

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
};

}  // namespace dlp::doctotext
