#pragma once
// A sequential source of bytes: a buffer, a file, an archive member, a stream
// inside a compound file. Every reader of the libraries takes one; sources that
// can also be repositioned (ole2::SeekableSource) are ByteSources too.
#include <cstddef>
#include <string_view>

#include "common/Error.hpp"

namespace dlp {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to n bytes into dst; 0 at the end of the data.
    virtual Result<size_t> Read(char* dst, size_t n) = 0;
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
    Result<size_t> Read(char* dst, size_t n) override;

  private:
    std::string_view rest_;
};

}  // namespace dlp
