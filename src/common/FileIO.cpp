#include "common/FileIO.hpp"

#include <fcntl.h>

#include <cerrno>

namespace dlp {

Result<std::string> ReadWholeFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Fail(Error::FromErrno(errno, "open", path));
    return ReadAll(fd.get(), path);
}

Result<std::string> ReadAll(int fd, const std::string& path, size_t maxBytes, bool* truncated) {
    std::string out;
    char buf[65536];
    if (truncated) *truncated = false;
    for (;;) {
        // One byte past the limit tells whether the file goes on.
        const size_t room = maxBytes - out.size();
        ssize_t n = ::read(fd, buf, room < sizeof buf ? room + 1 : sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            if (out.size() > maxBytes) {
                out.resize(maxBytes);
                if (truncated) *truncated = true;
                return out;
            }
        } else if (n == 0) {
            return out;
        } else if (errno != EINTR) {
            return Fail(Error::FromErrno(errno, "read", path));
        }
    }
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
