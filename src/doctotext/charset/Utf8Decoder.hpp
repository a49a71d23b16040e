#pragma once
// Text in a named character set turned into UTF-8, piece by piece: a sequence cut by
// the end of a piece is completed by the next one, and a byte sequence the character
// set does not define becomes U+FFFD. "utf-8" itself is validated the same way, so a
// text with a few stray bytes is still read.
#include <iconv.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::doctotext {

// The charset parameter of a MIME type, lower case ("" when there is none):
// "text/plain; charset=GB18030" gives "gb18030".
std::string CharsetOf(std::string_view mimeType);

class Utf8Decoder {
  public:
    // Fails for a character set iconv does not know.
    static Result<Utf8Decoder> For(std::string_view charset);

    Utf8Decoder(Utf8Decoder&&) noexcept;
    Utf8Decoder& operator=(Utf8Decoder&&) = delete;
    ~Utf8Decoder();

    // Appends the UTF-8 of in to out; last: no more input follows, so an incomplete
    // sequence kept from before is replaced too.
    void Decode(std::string_view in, bool last, std::string& out);

    // The whole of bytes at once; valid UTF-8 handed over as a string comes back as it
    // is, not copied.
    std::string DecodeAll(std::string_view bytes);
    std::string DecodeAll(std::string&& bytes);

  private:
    Utf8Decoder(iconv_t cd, size_t unit) : cd_(cd), unit_(unit) {}
    void DecodeUtf8(std::string_view in, bool last, std::string& out);
    void DecodeIconv(std::string_view in, bool last, std::string& out);

    iconv_t cd_;   // (iconv_t)-1 for UTF-8, which is checked without iconv
    size_t unit_;  // the code unit replaced at an invalid sequence (2 for UTF-16)
    bool atStart_ = true;
    std::string carry_;  // an incomplete sequence at the end of the last piece
};

// A ByteSource of the UTF-8 text of another source in a given character set.
class DecodingSource final : public ByteSource {
  public:
    DecodingSource(ByteSource& raw, Utf8Decoder decoder)
        : raw_(raw), decoder_(std::move(decoder)) {}
    Result<size_t> Read(char* dst, size_t n) override;

  private:
    ByteSource& raw_;
    Utf8Decoder decoder_;
    std::string in_, out_;
    size_t outAt_ = 0;
    bool ended_ = false;
};

}  // namespace dlp::doctotext
