#pragma once
// The bytes of a document as the keyword search reads them beside (or instead of)
// its extracted text: turned into UTF-8 from the character set its type names (as
// they are when it names none, or UTF-8), then, for XML and JSON, with the
// markup's escapes decoded.
#include <memory>
#include <optional>
#include <string_view>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "doctotext/charset/EscapeDecoder.hpp"
#include "doctotext/charset/Utf8Decoder.hpp"

namespace dlp::doctotext {

class SearchedBytes final : public ByteSource {
  public:
    // raw must outlive the result. Fails for a character set iconv does not know.
    static Result<std::unique_ptr<SearchedBytes>> Over(ByteSource& raw, std::string_view mimeType);

    Result<size_t> Read(char* dst, size_t n) override { return top_->Read(dst, n); }

  private:
    explicit SearchedBytes(ByteSource& raw) : top_(&raw) {}

    std::optional<DecodingSource> decoded_;
    std::optional<EscapeDecodingSource> unescaped_;
    ByteSource* top_;  // the outermost layer
};

}  // namespace dlp::doctotext
