#pragma once
// A cursor over one record body. Every read checks the bounds and reports
// whether the value was there; nothing reads past the body.
#include <cstdint>
#include <cstring>
#include <span>

#include "ole2/LittleEndian.hpp"

namespace dlp::xls {

class BodyReader {
  public:
    explicit BodyReader(std::span<const uint8_t> body) : data_(body) {}

    size_t remaining() const { return data_.size() - pos_; }
    size_t position() const { return pos_; }
    const uint8_t* current() const { return data_.data() + pos_; }

    bool u8(uint8_t& v) {
        if (remaining() < 1) return false;
        v = data_[pos_++];
        return true;
    }
    bool u16(uint16_t& v) {
        if (remaining() < 2) return false;
        v = ole2::Le16(current());
        pos_ += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (remaining() < 4) return false;
        v = ole2::Le32(current());
        pos_ += 4;
        return true;
    }
    bool f64(double& v) {
        if (remaining() < 8) return false;
        uint64_t bits = ole2::Le64(current());
        std::memcpy(&v, &bits, sizeof v);
        pos_ += 8;
        return true;
    }
    bool skip(size_t n) {
        if (remaining() < n) return false;
        pos_ += n;
        return true;
    }
    // Skips up to n bytes; returns how many were there.
    size_t skipSome(size_t n) {
        size_t k = n < remaining() ? n : remaining();
        pos_ += k;
        return k;
    }

  private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

}  // namespace dlp::xls
