#include "ole2/StreamWindow.hpp"

#include <algorithm>
#include <cstring>

namespace dlp::ole2 {

StreamWindow::StreamWindow(SeekableSource& source, uint64_t length, size_t capacity)
    : source_(source), length_(length), capacity_(std::max<size_t>(capacity, 1)) {}

std::span<const uint8_t> StreamWindow::At(uint64_t pos, uint64_t want) {
    if (error_) return {};
    if (pos < start_ || pos > length_) {
        error_ = Error("stream window: position out of order");
        return {};
    }
    const uint64_t least = std::min<uint64_t>({want, capacity_, length_ - pos});
    const uint64_t end = start_ + held_;
    if (pos + least <= end) {
        const auto k = static_cast<size_t>(std::min<uint64_t>(want, end - pos));
        return {buf_.data() + (pos - start_), k};
    }
    // What is held from pos on moves to the front; the rest is read after it.
    size_t keep = 0;
    if (pos < end) {
        keep = static_cast<size_t>(end - pos);
        std::memmove(buf_.data(), buf_.data() + (pos - start_), keep);
    } else if (pos > end) {
        if (auto s = source_.Seek(static_cast<int64_t>(pos), Whence::Start); !s) {
            error_ = s.error();
            return {};
        }
    }
    start_ = pos;
    held_ = keep;
    if (buf_.empty()) buf_.resize(static_cast<size_t>(std::min<uint64_t>(capacity_, length_)));
    const auto room =
        static_cast<size_t>(std::min<uint64_t>(buf_.size() - keep, length_ - (pos + keep)));
    const ReadResult r = source_.Read(std::span<uint8_t>(buf_.data() + keep, room));
    held_ += r.count;
    if (r.count != room) {
        error_ = r.state == IoState::Failed ? r.error : Error("unexpected EOF");
        return {};
    }
    return {buf_.data(), static_cast<size_t>(std::min<uint64_t>(want, held_))};
}

}  // namespace dlp::ole2
