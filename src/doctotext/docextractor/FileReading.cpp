#include "doctotext/docextractor/FileReading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dlp::doctotext {

namespace {
constexpr size_t kReadBlock = 1 << 20;
}

Result<UniqueFd> OpenRegularFile(std::string_view path) {
    UniqueFd fd(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return Fail(Error::FromErrno(errno, "open", path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "open", path));
    if (!S_ISREG(st.st_mode)) return Fail("open " + std::string(path) + ": not a regular file");
    return fd;
}

Result<OpenFile> OpenFile::Open(std::string_view path) {
    std::string p(path);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(Error::FromErrno(errno, "open", path));
    return OpenFile(fd, std::move(p));
}

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<size_t> OpenFile::Read(char* dst, size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd_, dst, n);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return Fail(Error::FromErrno(errno, "read", path_));
    }
}

Result<std::string> OpenFile::ReadAll() {
    std::string out;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size) + kReadBlock);  // room for the final empty read
    for (;;) {
        const size_t have = out.size();
        out.resize(have + kReadBlock);
        auto n = Read(out.data() + have, kReadBlock);
        if (!n) return Fail(n.error());
        out.resize(have + *n);
        if (*n == 0) return out;
    }
}

WholeFile ReadWholeFile(std::string_view path) {
    WholeFile w;
    auto f = OpenFile::Open(path);
    if (!f) {
        w.openError = f.error();
        return w;
    }
    auto bytes = f->ReadAll();
    if (!bytes) w.readError = bytes.error();
    else w.bytes = std::move(*bytes);
    return w;
}

}  // namespace dlp::doctotext
