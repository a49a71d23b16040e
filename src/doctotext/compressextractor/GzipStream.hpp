#pragma once
// A gzip stream (RFC 1952) decompressed with zlib as a ByteSource. Concatenated
// members read as one continuous stream; the file name of the first member's
// header is kept for the path filter.
#include <zlib.h>

#include <memory>
#include <string>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::doctotext::compress {

class GzipStream final : public ByteSource {
  public:
    // Starts decompression and reads the first member's header; fails on a
    // missing or invalid header. input must outlive the stream.
    static Result<std::unique_ptr<GzipStream>> Open(ByteSource& input);
    ~GzipStream() override;
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Up to n decompressed bytes; 0 at the end of the last member.
    Result<size_t> Read(char* dst, size_t n) override;

    // The file name recorded in the first member's header (empty when none).
    const std::string& Name() const { return name_; }

  private:
    explicit GzipStream(ByteSource& input);
    Result<size_t> Inflate(char* dst, size_t n);
    Status Refill();

    ByteSource& input_;
    z_stream z_{};
    gz_header header_{};
    std::string nameBuf_;
    std::string name_;
    std::string in_;
    std::string ahead_;  // decompressed while reading the header
    size_t aheadPos_ = 0;
    bool inputEnded_ = false;
    bool ended_ = false;
    bool initialised_ = false;
};

}  // namespace dlp::doctotext::compress
