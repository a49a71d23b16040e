#pragma once
// Cuts a byte source into chunks: one read of at most the chunk size, extended by
// the rest of the line in which the read stopped (up to and including the next
// LF, or to the end of the data). Memory stays bounded by one chunk plus the rest
// of its last line.
#include <optional>
#include <string>

#include "common/ByteSource.hpp"
#include "doctotext/extractor_interface/DocumentFrame.hpp"

namespace dlp::doctotext {

struct TextChunk {
    std::string bytes;               // empty at the end of the data
    std::optional<Error> readError;  // the read of the chunk failed
    std::optional<Error> lineError;  // reading the rest of the line failed
};

class LineChunkReader {
  public:
    explicit LineChunkReader(ByteSource& source, size_t chunkSize = kTextChunkSize)
        : source_(source), chunkSize_(chunkSize) {}

    TextChunk Next();

  private:
    // Fills dst from the look-ahead, then from the source, until n bytes or the end.
    Result<size_t> Fill(char* dst, size_t n);

    ByteSource& source_;
    size_t chunkSize_;
    std::string ahead_;  // bytes read past the end of the last chunk's line
    size_t aheadPos_ = 0;
    bool ended_ = false;
};

}  // namespace dlp::doctotext
