#include "common/FileIO.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/PageFaults.hpp"

namespace dlp {

namespace {

constexpr size_t kReadBlock = 1 << 20;
constexpr size_t kUnknownSizeStart = 1 << 16;

}  // namespace

Result<UniqueFd> OpenRegularFile(std::string_view path) {
    return OpenRegularFileAt(AT_FDCWD, std::string(path), O_RDONLY, 0, path);
}

Result<UniqueFd> OpenRegularFileAt(int dirFd, const std::string& name, int flags, mode_t mode,
                                   std::string_view shown, std::string_view statOp) {
    UniqueFd fd(::openat(dirFd, name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode));
    if (!fd) return Fail(Error::FromErrno(errno, "open", shown));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, statOp, shown));
    if (!S_ISREG(st.st_mode))
        return Fail("open " + std::string(shown) + ": " + std::string(kNotRegularFileText));
    // Reads and writes block as usual on a regular file.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// The loop of ReadAll and ReadAllAt: at < 0 reads at the descriptor's offset, else by
// position from at (the descriptor's offset untouched).
Result<std::string> ReadRest(int fd, off_t at, std::string_view path, size_t maxBytes,
                             bool* truncated) {
    std::string out;
    struct stat st {};
    // Room for the announced size, the read that finds the end, and kReadSlack for
    // readers that need padding past the data, so that none of them copies it again.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > std::max<off_t>(at, 0)) {
        const size_t expected =
            std::min(static_cast<size_t>(st.st_size - std::max<off_t>(at, 0)), maxBytes);
        ReserveLarge(out, expected + 1 + kReadSlack);
        PrefaultForWrite(out.data(), expected);
    } else
        out.reserve(kUnknownSizeStart);
    if (truncated) *truncated = false;
    for (;;) {
        const size_t have = out.size();
        // One byte past the limit tells whether the file goes on.
        const size_t room = maxBytes - have;
        size_t want = room >= kReadBlock ? kReadBlock : room + 1;
        // Fill what is reserved before growing.
        if (out.capacity() > have + kReadSlack)
            want = std::min(want, out.capacity() - have - kReadSlack);
        ssize_t n = 0;
        int err = 0;
        // The new bytes are read straight into the string, never zeroed first.
        out.resize_and_overwrite(have + want, [&](char* p, size_t) {
            do {
                n = at < 0 ? ::read(fd, p + have, want)
                           : ::pread(fd, p + have, want, at + static_cast<off_t>(have));
            } while (n < 0 && errno == EINTR);
            err = n < 0 ? errno : 0;
            return have + static_cast<size_t>(n < 0 ? 0 : n);
        });
        if (n < 0) return Fail(Error::FromErrno(err, "read", path));
        if (n == 0) return out;
        if (out.size() > maxBytes) {
            out.resize(maxBytes);
            if (truncated) *truncated = true;
            return out;
        }
    }
}

}  // namespace

Result<UniqueFd> DupRegularFile(int fd, std::string_view name) {
    UniqueFd dup(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!dup) return Fail(Error::FromErrno(errno, "open", name));
    struct stat st {};
    if (::fstat(dup.get(), &st) != 0) return Fail(Error::FromErrno(errno, "open", name));
    if (!S_ISREG(st.st_mode))
        return Fail("open " + std::string(name) + ": " + std::string(kNotRegularFileText));
    return dup;
}

Result<std::string> ReadAll(int fd, std::string_view path, size_t maxBytes, bool* truncated) {
    return ReadRest(fd, -1, path, maxBytes, truncated);
}

Result<std::string> ReadAllAt(int fd, uint64_t offset, std::string_view path, size_t maxBytes,
                              bool* truncated) {
    return ReadRest(fd, static_cast<off_t>(offset), path, maxBytes, truncated);
}

Result<std::string> ReadRegularFile(std::string_view path, size_t maxBytes, bool* truncated) {
    auto fd = OpenRegularFile(path);
    if (!fd) return Fail(fd.error());
    return ReadAll(fd->get(), path, maxBytes, truncated);
}

Result<std::string> ReadWholeFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Fail(Error::FromErrno(errno, "open", path));
    return ReadAll(fd.get(), path);
}

int64_t SizeHintOfPath(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

Status WriteOnce(int fd, std::string_view data, const std::string& path) {
    ssize_t n;
    do {
        n = ::write(fd, data.data(), data.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(Error::FromErrno(errno, "write", path));
    if (static_cast<size_t>(n) != data.size())
        return Fail(Error("write " + path + ": short write", EIO));
    return {};
}

}  // namespace dlp
