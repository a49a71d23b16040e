/*
 * Serves positioned reads from a file descriptor. Open gets the descriptor and passes it to Over,
 * which takes the file's length once; Read and Seek work from that length. Seek moves pos_ and
 * nothing else, and Read then copies from the 64 KiB window, refills it, or bypasses it when the
 * caller wants at least a window's worth.
 */
#include "ole2/SeekableFileSource.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/FileIO.hpp"

namespace dlp::ole2 {

Result<std::unique_ptr<SeekableFileSource>> SeekableFileSource::Open(const std::string& path) {
    auto fd = OpenRegularFile(path);
    if (!fd) return Fail(fd.error());
    return Over(std::move(*fd), path);
}

Result<std::unique_ptr<SeekableFileSource>> SeekableFileSource::Over(UniqueFd fd,
                                                                     std::string path) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", path));
    return std::unique_ptr<SeekableFileSource>(
        new SeekableFileSource(std::move(fd), static_cast<uint64_t>(st.st_size), std::move(path)));
}

ReadResult SeekableFileSource::Read(std::span<uint8_t> buf) {
    size_t done = 0;
    while (done < buf.size()) {
        if (pos_ >= size_) return ReadResult::Ended(done);
        // An empty window_ makes this false for any position, so the first read needs no special
        // case.
        const bool inWindow = pos_ >= windowStart_ && pos_ < windowStart_ + window_.size();
        // With 1000 bytes left in the window, a read of 100000 copies those first and then sends
        // the other 99000 through here.
        if (!inWindow && buf.size() - done >= kWindow) {
            // A read as large as the window goes straight into the caller's buffer.
            ssize_t n;
            do {
                n = ::pread(
                    fd_.get(), buf.data() + done,
                    static_cast<size_t>(std::min<uint64_t>(buf.size() - done, size_ - pos_)),
                    static_cast<off_t>(pos_));
            } while (n < 0 && errno == EINTR);
            if (n < 0) return ReadResult::Failure(done, Error::FromErrno(errno, "read", path_));
            if (n == 0) return ReadResult::Ended(done);  // the file shrank
            done += static_cast<size_t>(n);
            pos_ += static_cast<uint64_t>(n);
            continue;
        }
        if (!inWindow) {
            window_.resize(kWindow);
            windowStart_ = pos_;
            ssize_t n;
            do {
                n = ::pread(fd_.get(), window_.data(), kWindow, static_cast<off_t>(pos_));
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                // errno is saved before another call can change it. windowStart_ has already
                // moved, so the window is emptied lest its resized buffer pass for file data.
                int e = errno;
                window_.clear();
                return ReadResult::Failure(done, Error::FromErrno(e, "read", path_));
            }
            window_.resize(static_cast<size_t>(n));
            if (n == 0) return ReadResult::Ended(done);  // the file shrank
        }
        size_t off = static_cast<size_t>(pos_ - windowStart_);
        size_t n = std::min(buf.size() - done, window_.size() - off);
        std::memcpy(buf.data() + done, window_.data() + off, n);
        done += n;
        pos_ += n;
    }
    return ReadResult::Done(done);
}

Result<uint64_t> SeekableFileSource::Seek(int64_t distance, Whence whence) {
    int64_t base = whence == Whence::Start     ? 0
                   : whence == Whence::Current ? static_cast<int64_t>(pos_)
                                               : static_cast<int64_t>(size_);
    // Subtracting from INT64_MAX tests the sum without overflowing. A target past the end is
    // accepted, and the next Read reports End with 0 bytes; from End in a 100-byte file, -100
    // gives 0 and -101 fails.
    if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance))
        return Fail("seek " + path_ + ": invalid argument", EINVAL);
    pos_ = static_cast<uint64_t>(base + distance);
    return pos_;
}

}  // namespace dlp::ole2
