#pragma once
// The bytes of a markup document with its escapes turned into the characters they
// stand for, so that a keyword the document writes as escapes is found in its raw
// bytes: XML's character references and predefined entities, or JSON's backslash
// escapes (a surrogate pair joined, a lone surrogate as U+FFFD). Everything else,
// markup and malformed escapes included, passes as it is.
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"

namespace dlp::doctotext {

enum class EscapeSyntax { Xml, Json };

// The escape syntax of a routed type (XML in any character set, JSON, an
// OpenDocument body); nothing for other types.
std::optional<EscapeSyntax> EscapeSyntaxOf(std::string_view mimeType);

// The whole input decoded.
std::string DecodeEscapes(std::string_view bytes, EscapeSyntax syntax);

// The same over a source, read in pieces (an escape cut by a piece's end is joined
// with the rest).
class EscapeDecodingSource final : public ByteSource {
  public:
    EscapeDecodingSource(ByteSource& raw, EscapeSyntax syntax) : raw_(raw), syntax_(syntax) {}
    Result<size_t> Read(char* dst, size_t n) override;

  private:
    ByteSource& raw_;
    const EscapeSyntax syntax_;
    std::string chunk_;     // what one read of the source fills
    std::string in_, out_;  // undecoded bytes (an escape cut short), decoded ones
    size_t outAt_ = 0;
    bool ended_ = false;
};

}  // namespace dlp::doctotext
