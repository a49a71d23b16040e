#pragma once
// A single compressed stream (xz, lzma, bzip2, zstd, lzip, lz4) decompressed as a
// ByteSource, through libarchive's built-in decoders; a decoder libarchive would only
// run as an external program is refused.
#include <memory>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "doctotext/compressextractor/ArchiveReader.hpp"

namespace dlp::doctotext::compress {

class FilterStream final : public ByteSource {
  public:
    // Recognises the compression and starts decompressing; input must outlive the stream.
    static Result<std::unique_ptr<FilterStream>> Open(ByteSource& input);

    // Up to n decompressed bytes; 0 at the end of the stream.
    Result<size_t> Read(char* dst, size_t n) override;

  private:
    explicit FilterStream(ArchiveReader reader) : reader_(std::move(reader)) {}
    ArchiveReader reader_;
};

}  // namespace dlp::doctotext::compress
