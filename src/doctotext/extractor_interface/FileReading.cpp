/*
 * Opens a source by descriptor or name and reads it in steps through OpenFile, or whole through
 * ReadDocumentFile. That function only records failures in its result; HoldWhole and
 * NoteWholeFileFailure report them to the extraction context.
 */
#include "doctotext/extractor_interface/FileReading.hpp"

#include <unistd.h>

#include <cerrno>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext {

Result<UniqueFd> OpenSourceFile(const Source& source) {
    // An open descriptor, 0 included, takes precedence over opening the name.
    if (source.fd >= 0) return DupRegularFile(source.fd, source.name);
    return OpenRegularFile(source.name);
}

Result<OpenFile> OpenFile::Open(std::string_view path) {
    auto fd = OpenRegularFile(path);
    if (!fd) return Fail(fd.error());
    return OpenFile(std::move(*fd), std::string(path));
}

Result<OpenFile> OpenFile::Open(const Source& source) {
    auto fd = OpenSourceFile(source);
    if (!fd) return Fail(fd.error());
    return OpenFile(std::move(*fd), std::string(source.name));
}

Result<size_t> OpenFile::Read(char* dst, size_t n) {
    for (;;) {
        // pread takes the position from offset_ and leaves the descriptor's own alone, so others
        // sharing that position are not disturbed.
        const ssize_t got = ::pread(fd_.get(), dst, n, static_cast<off_t>(offset_));
        if (got >= 0) {
            // A short read advances by what arrived: 100 bytes got of 4096 asked at offset 0 make
            // the next read start at 100. At the end of the file the result is 0.
            offset_ += static_cast<uint64_t>(got);
            return static_cast<size_t>(got);
        }
        // An interrupted call has moved nothing, so it is repeated at the same offset.
        if (errno != EINTR) return Fail(Error::FromErrno(errno, "read", path_));
    }
}

Result<std::string> OpenFile::ReadAll(size_t maxBytes, bool* truncated) {
    // Starts where earlier reads ended, and a failure leaves the offset unchanged.
    auto rest = dlp::ReadAllAt(fd_.get(), offset_, path_, maxBytes, truncated);
    if (rest) offset_ += rest->size();
    return rest;
}

Status OpenFile::Rewind() {
    // No seek is needed, as offset_ is the only position the reads use.
    offset_ = 0;
    return {};
}

WholeFile ReadDocumentFile(const Source& source) {
    WholeFile w;
    auto f = OpenFile::Open(source);
    if (!f) {
        w.openError = f.error();
        return w;
    }
    auto bytes = f->ReadAll(kMaxWholeFileRead, &w.truncated);
    if (!bytes)
        w.readError = bytes.error();
    else
        w.bytes = std::move(*bytes);
    if (w.truncated) DebugPrint(kWholeFileLimitMessage, kMaxWholeFileRead);
    return w;
}

void NoteWholeFileFailure(const WholeFile& file, std::string_view message,
                          const ExtractContext& ctx) {
    // A file that was read, even one cut at the limit, adds no note here.
    if (file.openError)
        ctx.Fail(OpenFailureReason(*file.openError), message, *file.openError);
    else if (file.readError)
        ctx.Fail(Unread::CannotRead, message, *file.readError);
}

std::optional<HeldBytes> HoldWhole(const Source& source, std::string_view openFailed,
                                   std::string_view readFailed, const ExtractContext& ctx) {
    HeldBytes held;
    if (!source.isFile) {
        held.borrowed = source.buffer;
        return held;
    }
    WholeFile file = ReadDocumentFile(source);
    if (file.openError) {
        ctx.Fail(OpenFailureReason(*file.openError), openFailed, *file.openError);
        return std::nullopt;
    }
    if (file.readError) {
        ctx.Fail(Unread::CannotRead, readFailed, *file.readError);
        return std::nullopt;
    }
    // A cut file still counts as success, with its first part returned. Only a failed open or read
    // gives nullopt, so an empty file is told apart from a failure by the optional, not by its
    // length.
    if (file.truncated) ctx.NoteUnread(Unread::SizeLimit, kWholeFileCutDetail);
    held.owned = std::move(file.bytes);
    held.isFile = true;
    return held;
}

}  // namespace dlp::doctotext
