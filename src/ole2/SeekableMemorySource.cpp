/*
 * Reads and repositions within a borrowed span by moving pos_, which Seek may place beyond the
 * end; Read tests for that before it subtracts.
 */
#include "ole2/SeekableMemorySource.hpp"

#include <algorithm>
#include <cstring>

namespace dlp::ole2 {

ReadResult SeekableMemorySource::Read(std::span<uint8_t> buf) {
    if (pos_ >= data_.size()) return ReadResult::Ended(0);
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), data_.size() - pos_));
    if (n > 0) std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    // A read that takes exactly the last bytes is Ok: with 10 left, a request for 10 succeeds and
    // the next one reports End.
    return n == buf.size() ? ReadResult::Done(n) : ReadResult::Ended(n);
}

Result<uint64_t> SeekableMemorySource::Seek(int64_t distance, Whence whence) {
    int64_t base = whence == Whence::Start     ? 0
                   : whence == Whence::Current ? static_cast<int64_t>(pos_)
                                               : static_cast<int64_t>(data_.size());
    if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance))
        return Fail("seek: invalid offset");
    pos_ = static_cast<uint64_t>(base + distance);
    return pos_;
}

}  // namespace dlp::ole2
