#pragma once
// A stream read forward through a buffer of bounded size: the bytes at a position
// are brought into the buffer as the position moves on (what lies between is
// skipped unread), so that a walk over a large stream holds a piece of it at a
// time rather than all of it, and the piece stays in the cache.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ole2/SeekableSource.hpp"

namespace dlp::ole2 {

class StreamWindow {
  public:
    static constexpr size_t kDefaultCapacity = 256 * 1024;

    // `source` positioned at its start, of which `length` bytes are readable (as
    // StreamReader::ReadableSize tells); it must outlive the window.
    StreamWindow(SeekableSource& source, uint64_t length, size_t capacity = kDefaultCapacity);

    uint64_t Length() const { return length_; }
    size_t Capacity() const { return capacity_; }

    // Bytes [pos, pos + k) of the stream, where k is at most `want` and at least the
    // smallest of `want`, the capacity and what is left of the stream past `pos`.
    // Positions go forward: `pos` is never before that of the previous call. Empty
    // when a read fails or comes short of the length (Failure() tells), or `pos` is
    // out of order.
    std::span<const uint8_t> At(uint64_t pos, uint64_t want);
    const std::optional<Error>& Failure() const { return error_; }

  private:
    SeekableSource& source_;
    uint64_t length_;
    size_t capacity_;
    std::vector<uint8_t> buf_;
    uint64_t start_ = 0;  // stream position of buf_[0]
    size_t held_ = 0;     // bytes of buf_ in use; the source stands at start_ + held_
    std::optional<Error> error_;
};

}  // namespace dlp::ole2
