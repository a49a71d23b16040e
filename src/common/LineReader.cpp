/*
 * Cuts lines out of a buffer that is either refilled from a descriptor or holds the whole text
 * from the start. Each call returns a view into that buffer, and a refill moves the unread bytes
 * to its front, which ends earlier views. A line that is too long is not consumed, so later calls
 * fail in the same way.
 */
#include "common/LineReader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dlp {

LineReader::LineReader(int fd, std::string name, size_t maxLine)
    : fd_(fd), name_(std::move(name)), maxLine_(maxLine) {
    buf_.reserve(maxLine_ + 1);
}

// With eof_ set from the start, Next never reaches the read on descriptor -1.
LineReader::LineReader(std::string text, std::string name, size_t maxLine)
    : fd_(-1), name_(std::move(name)), maxLine_(maxLine), buf_(std::move(text)), eof_(true) {}

Result<std::optional<std::string_view>> LineReader::Next() {
    for (;;) {
        std::string_view pending(buf_.data() + start_, buf_.size() - start_);
        size_t nl = pending.find('\n');
        if (nl != std::string_view::npos) {
            if (nl > maxLine_) return Fail("read " + name_ + ": token too long");
            start_ += nl + 1;
            return std::optional<std::string_view>(pending.substr(0, nl));
        }
        if (pending.size() > maxLine_) return Fail("read " + name_ + ": token too long");
        if (eof_) {
            if (pending.empty()) return std::optional<std::string_view>();
            // Marks everything as read, so the next call finds nothing pending and reports the
            // end.
            start_ = buf_.size();
            return std::optional<std::string_view>(pending);
        }
        // Keep only the unread part, then read at most up to one byte past the limit.
        buf_.erase(0, start_);
        start_ = 0;
        // At least 1, because a longer pending part has already failed: with a limit of 4 and 3
        // bytes kept, room is 2.
        size_t room = maxLine_ + 1 - buf_.size();
        size_t old = buf_.size();
        buf_.resize(old + room);
        ssize_t n;
        do {
            n = ::read(fd_, buf_.data() + old, room);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            int err = errno;
            buf_.resize(old);
            return Fail(Error::FromErrno(err, "read", name_));
        }
        buf_.resize(old + static_cast<size_t>(n));
        if (n == 0) eof_ = true;
    }
}

}  // namespace dlp
