#include "doctotext/fileidentify/Identify.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/fileidentify/ContentSniffer.hpp"

namespace dlp::doctotext {
namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Identification IdentifyFromFile(std::string_view path) {
    Stopwatch clock;
    Identification out;
    const std::string p(path);
    Fd f{::open(p.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        out.error = Error::FromErrno(errno, "open", path);
        out.elapsed = clock.Elapsed();
        return out;
    }
    char buf[kSniffWindow];
    size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t n = ::read(f.fd, buf + got, sizeof buf - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = Error::FromErrno(errno, "read", path);
            out.elapsed = clock.Elapsed();
            return out;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // Whether the content goes on past the window: from the size of a regular file;
    // for anything else a full window is taken to go on.
    struct stat st {};
    const bool truncated = ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode)
                               ? static_cast<uint64_t>(st.st_size) > got
                               : got == kSniffWindow;
    SniffResult r = SniffContent(std::string_view(buf, got), truncated);
    out.mimeType = std::move(r.mimeType);
    out.extension = std::move(r.extension);
    out.elapsed = clock.Elapsed();
    return out;
}

Identification IdentifyFromBuffer(std::string_view bytes) {
    Stopwatch clock;
    SniffResult r = SniffContent(bytes, false);
    return {std::move(r.mimeType), std::move(r.extension), clock.Elapsed(), std::nullopt};
}

}  // namespace dlp::doctotext
