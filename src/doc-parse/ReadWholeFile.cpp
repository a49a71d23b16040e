/*
 * Reads a regular file into memory through a 64 KiB buffer, until end of file or kMaxWholeFile.
 * The type is checked on the open descriptor, so it is that of the very file being read.
 */
#include "doc-parse/ReadWholeFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dlp::docparse {

Result<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    // Without blocking, and regular files only: a FIFO planted in place of the file
    // cannot stall the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Fail(Error::FromErrno(errno, "open", path));
    // Closes on every return below; an error is built from errno before this runs.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Fail(Error::FromErrno(errno, "stat", path));
    if (S_ISDIR(st.st_mode)) return Fail(Error::FromErrno(EISDIR, "read", path));
    if (!S_ISREG(st.st_mode)) return Fail("open " + path + ": not a regular file");
    std::vector<uint8_t> out;
    // The size only sets the room reserved; the loop decides how much is read.
    if (st.st_size > 0) out.reserve(std::min(static_cast<size_t>(st.st_size), kMaxWholeFile));
    uint8_t buf[65536];
    while (out.size() < kMaxWholeFile) {
        // The last request shrinks to what is left under the cap.
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, kMaxWholeFile - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Error::FromErrno(errno, "read", path));
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

}  // namespace dlp::docparse
