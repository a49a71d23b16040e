#pragma once
// A byte source that can also be repositioned and knows its length: the file of a
// compound document, a buffer in memory, or one stream inside a compound file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::ole2 {

enum class Whence { Start, Current, End };

// How a read ended. Ok: the whole request was served. End: the source ended
// first. Failed: an error, in `error`. `count` bytes were stored in every case.
enum class IoState { Ok, End, Failed };

struct ReadResult {
    size_t count = 0;
    IoState state = IoState::Ok;
    Error error;

    static ReadResult Done(size_t n) { return {n, IoState::Ok, {}}; }
    static ReadResult Ended(size_t n) { return {n, IoState::End, {}}; }
    static ReadResult Failure(size_t n, Error e) { return {n, IoState::Failed, std::move(e)}; }
};

class SeekableSource : public ByteSource {
  public:
    // Fills as much of `buf` as the source holds from the current position.
    virtual ReadResult Read(std::span<uint8_t> buf) = 0;
    // The sequential read: up to n bytes, 0 at the end; an error only when
    // nothing was read.
    Result<size_t> Read(char* dst, size_t n) final;
    // Moves the read position; returns the new position.
    virtual Result<uint64_t> Seek(int64_t distance, Whence whence) = 0;
    // Length of the data in bytes.
    virtual uint64_t Size() const = 0;
};

// The text of a read that did not complete: "EOF" when nothing could be read,
// "unexpected EOF" when the source ended part way, else the error itself.
Error ShortReadError(const ReadResult& r);

}  // namespace dlp::ole2
