#include "doctotext/docextractor/FileReading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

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
    auto fd = OpenRegularFile(path);
    if (!fd) return Fail(fd.error());
    // Reads block as usual on a regular file.
    ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
    return OpenFile(fd->release(), std::string(path));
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

Result<std::string> OpenFile::ReadAll(size_t maxBytes, bool* truncated) {
    std::string out;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)  // room for the final read
        out.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes) + kReadBlock);
    if (truncated) *truncated = false;
    for (;;) {
        const size_t have = out.size();
        // One byte past the limit tells whether the file goes on.
        const size_t room = maxBytes - have;
        const size_t want = room >= kReadBlock ? kReadBlock : room + 1;
        out.resize(have + want);
        auto n = Read(out.data() + have, want);
        if (!n) return Fail(n.error());
        out.resize(have + *n);
        if (*n == 0) return out;
        if (out.size() > maxBytes) {
            out.resize(maxBytes);
            if (truncated) *truncated = true;
            return out;
        }
    }
}

WholeFile ReadWholeFile(std::string_view path) {
    WholeFile w;
    auto f = OpenFile::Open(path);
    if (!f) {
        w.openError = f.error();
        return w;
    }
    bool truncated = false;
    auto bytes = f->ReadAll(kMaxWholeFileRead, &truncated);
    if (!bytes) w.readError = bytes.error();
    else w.bytes = std::move(*bytes);
    if (truncated) DebugPrint(kWholeFileLimitMessage, kMaxWholeFileRead);
    return w;
}

std::optional<HeldBytes> HoldWhole(const Source& source, std::string_view openFailed,
                                   std::string_view readFailed) {
    HeldBytes held;
    if (!source.isFile) {
        // Nothing is copied, so the result must not outlive the source's buffer.
        held.borrowed = source.buffer;
        return held;
    }
    WholeFile file = ReadWholeFile(source.name);
    if (file.openError) {
        DebugPrint(openFailed, *file.openError);
        return std::nullopt;
    }
    if (file.readError) {
        DebugPrint(readFailed, *file.readError);
        return std::nullopt;
    }
    held.owned = std::move(file.bytes);
    held.isFile = true;
    return held;
}

}  // namespace dlp::doctotext
