#pragma once
// A byte source over bytes the source owns, counting what is asked of it: the
// measure of the work a reader does on a hostile file.
#include <cstdint>
#include <vector>

#include "ole2/SeekableMemorySource.hpp"

namespace dlp::ole2::testing {

class CountingSource final : public SeekableSource {
  public:
    explicit CountingSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), src_(bytes_) {}
    ReadResult Read(std::span<uint8_t> buf) override {
        ++reads;
        ReadResult r = src_.Read(buf);
        bytesRead += r.count;
        return r;
    }
    Result<uint64_t> Seek(int64_t d, Whence w) override {
        ++seeks;
        return src_.Seek(d, w);
    }
    uint64_t Size() const override { return src_.Size(); }

    uint64_t reads = 0, seeks = 0, bytesRead = 0;

  private:
    std::vector<uint8_t> bytes_;
    SeekableMemorySource src_;
};

}  // namespace dlp::ole2::testing
