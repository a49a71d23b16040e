/*
 * Identifies content in two stages: a sniff of its first bytes, then a second look elsewhere only
 * when that sniff ends in a generic answer. The path entry point opens the file and hands its
 * descriptor to the descriptor one, while the buffer one repeats the same stages on memory. A
 * generic compound file is narrowed through its directory, and unknown bytes are checked for a ZIP
 * directory at the end. Failures to open or read come back in the result's error field, together
 * with the elapsed time.
 */
#include "doctotext/fileidentify/Identify.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "common/Bytes.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/fileidentify/ContentSniffer.hpp"
#include "doctotext/fileidentify/OleCompound.hpp"
#include "doctotext/fileidentify/ZipTail.hpp"
#include "ole2/SeekableFileSource.hpp"
#include "ole2/SeekableMemorySource.hpp"

namespace dlp::doctotext {
namespace {

// Whether the open file ends with a ZIP's end record (a self-extracting archive).
bool ZipAtTheEnd(int fd, off_t size) {
    if (size <= 0) return false;
    const size_t n = static_cast<size_t>(std::min<off_t>(size, kZipTailWindow));
    std::string tail(n, '\0');
    size_t got = 0;
    while (got < n) {
        // Counts from the end of the file, moving on by what has arrived. With a size of 1,000 and
        // a tail of 300, reading starts at 700; after a short read of 120 bytes it resumes at 820.
        const off_t at = size - static_cast<off_t>(n) + static_cast<off_t>(got);
        const ssize_t r = ::pread(fd, tail.data() + got, n - got, at);
        if (r < 0 && errno == EINTR) continue;
        // End of file here means the file shrank since its size was taken; an incomplete tail is
        // not judged.
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return EndsWithZipDirectory(tail, static_cast<uint64_t>(size));
}

}  // namespace

Identification IdentifyFromFile(std::string_view path) {
    // Without blocking, and regular files only: a FIFO or device named by a caller
    // is refused before any read.
    auto opened = OpenRegularFile(path);
    if (!opened) {
        Stopwatch clock;
        Identification out;
        out.error = opened.error();
        out.elapsed = clock.Elapsed();
        return out;
    }
    return IdentifyFromDescriptor(opened->get(), path);
}

Identification IdentifyFromDescriptor(int fd, std::string_view name) {
    Stopwatch clock;
    Identification out;
    // A descriptor of our own (a dup: read by position only), and regular files only.
    auto opened = DupRegularFile(fd, name);
    if (!opened) {
        out.error = opened.error();
        out.elapsed = clock.Elapsed();
        return out;
    }
    const UniqueFd f = std::move(*opened);
    char buf[kSniffWindow];
    size_t got = 0;
    // pread may return fewer bytes than asked for, so only a full window or end of file ends the
    // loop.
    while (got < sizeof buf) {
        const ssize_t n = ::pread(f.get(), buf + got, sizeof buf - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = Error::FromErrno(errno, "read", name);
            out.elapsed = clock.Elapsed();
            return out;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // Whether the content goes on past the window: from the size of the file.
    struct stat st {};
    // A file of exactly 3,072 bytes is not truncated, one of 3,073 is. Without a size, a full
    // window counts as truncated.
    const bool truncated =
        ::fstat(f.get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) > got : got == kSniffWindow;
    SniffResult r = SniffContent(std::string_view(buf, got), truncated);
    if (truncated && r.mimeType == mime::kOleStorage) {
        // The source gets a duplicate because UniqueFd closes what it holds, and f still owns its
        // own descriptor. If no source can be made, the generic result stands.
        if (auto file = ole2::SeekableFileSource::Over(
                UniqueFd(::fcntl(f.get(), F_DUPFD_CLOEXEC, 0)), std::string(name)))
            r = SniffOleDirectory(std::move(*file));
    } else if (truncated && r.mimeType == mime::kOctetStream && ZipAtTheEnd(f.get(), st.st_size)) {
        r = {std::string(mime::kZip), ".zip"};
    }
    out.mimeType = std::move(r.mimeType);
    out.extension = std::move(r.extension);
    out.elapsed = clock.Elapsed();
    return out;
}

Identification IdentifyFromBuffer(std::string_view bytes) {
    Stopwatch clock;
    SniffResult r = SniffContent(bytes, false);
    // A buffer no longer than the window has already been seen whole, so its directory is not read
    // again. The tail's start cannot underflow: a 100-byte buffer subtracts at most 100.
    if (r.mimeType == mime::kOleStorage && bytes.size() > kSniffWindow)
        r = SniffOleDirectory(std::make_shared<ole2::SeekableMemorySource>(AsBytes(bytes)));
    else if (r.mimeType == mime::kOctetStream &&
             EndsWithZipDirectory(
                 bytes.substr(bytes.size() - std::min(bytes.size(), kZipTailWindow)), bytes.size()))
        r = {std::string(mime::kZip), ".zip"};
    return {std::move(r.mimeType), std::move(r.extension), clock.Elapsed(), std::nullopt};
}

}  // namespace dlp::doctotext
