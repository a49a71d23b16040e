#pragma once
// The header of one gzip member (RFC 1952), read as its bytes arrive: the fixed part,
// then the optional extra field, file name, comment and header CRC. Errors are
// found at the first byte that shows them.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::doctotext::compress {

class GzipHeader {
  public:
    // Names longer than this are cut (the rest of the header is still read).
    static constexpr size_t kMaxName = 4095;

    // Consumes header bytes from the front of in; true once the header is through, and
    // in then starts with the member's deflate data.
    Result<bool> Feed(std::string_view& in);
    // Whether any byte of the header was read.
    bool Started() const { return read_ > 0; }
    const std::string& Name() const { return name_; }

  private:
    enum class Field { Fixed, ExtraLength, Extra, Name, Comment, Crc, Done };
    void Advance();  // to the next field the flags ask for

    Field field_ = Field::Fixed;
    uint8_t flags_ = 0;
    uint32_t need_ = 10;  // bytes left of the field (Fixed, ExtraLength, Extra, Crc)
    uint32_t extraLength_ = 0;
    uint16_t storedCrc_ = 0;
    unsigned long crc_ = 0;  // of the header bytes before its CRC
    uint64_t read_ = 0;
    std::string name_;
};

}  // namespace dlp::doctotext::compress
