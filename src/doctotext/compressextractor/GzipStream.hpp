#pragma once
// A gzip stream (RFC 1952) decompressed as a ByteSource, with ISA-L's inflate where
// the library has it (about three times zlib's) and zlib's otherwise. Concatenated
// members read as one continuous stream; bytes after a member that do not start
// another (zero padding, garbage) end the stream, as gunzip ignores them. The file
// name of the first member's header is kept for the path filter.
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
    struct Inflater;  // the engine's state
    explicit GzipStream(ByteSource& input);
    Status Refill();
    size_t Buffered() const;  // input bytes read but not yet inflated
    Result<size_t> Inflate(char* dst, size_t n);

    ByteSource& input_;
    std::unique_ptr<Inflater> z_;
    std::string in_;
    std::string name_;
    std::string ahead_;  // decompressed while reading the header
    size_t aheadPos_ = 0;
    bool inputEnded_ = false;
    bool ended_ = false;
};

}  // namespace dlp::doctotext::compress
