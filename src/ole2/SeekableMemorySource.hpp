#pragma once
// A seekable source over bytes in memory. The bytes are borrowed: they must outlive
// the source. (The plain sequential source over a buffer is dlp::MemorySource.)
#include <span>

#include "ole2/SeekableSource.hpp"

namespace dlp::ole2 {

class SeekableMemorySource final : public SeekableSource {
  public:
    explicit SeekableMemorySource(std::span<const uint8_t> data) : data_(data) {}
    ReadResult Read(std::span<uint8_t> buf) override;
    Result<uint64_t> Seek(int64_t distance, Whence whence) override;
    uint64_t Size() const override { return data_.size(); }

  private:
    std::span<const uint8_t> data_;
    uint64_t pos_ = 0;
};

}  // namespace dlp::ole2
