#include "doctotext/fileidentify/Identify.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/fileidentify/ContentSniffer.hpp"

namespace dlp::doctotext {

Identification IdentifyFromFile(std::string_view path) {
    Stopwatch clock;
    Identification out;
    // Without blocking, and regular files only: a FIFO or device named by a caller
    // is refused before any read.
    auto opened = OpenRegularFile(path);
    if (!opened) {
        out.error = opened.error();
        out.elapsed = clock.Elapsed();
        return out;
    }
    const UniqueFd f = std::move(*opened);
    char buf[kSniffWindow];
    size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t n = ::read(f.get(), buf + got, sizeof buf - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = Error::FromErrno(errno, "read", path);
            out.elapsed = clock.Elapsed();
            return out;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // Whether the content goes on past the window: from the size of the file.
    struct stat st {};
    const bool truncated =
        ::fstat(f.get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) > got : got == kSniffWindow;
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
