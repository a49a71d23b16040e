#pragma once
// Whole-file reads and open files for the document extractors.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "common/FileIO.hpp"
#include "common/UniqueFd.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

// Why a file that could not be opened is not read: not a regular file, or it
// cannot be read.
inline Unread OpenFailureReason(const Error& openError) {
    return IsNotRegularFile(openError) ? Unread::NotRegularFile : Unread::CannotRead;
}

// A descriptor of a file source for one reader, owned by it: a dup of the source's
// descriptor, or the file its name opens when it has none (see OpenRegularFile).
// Anything but a regular file is refused; the errors read "open NAME: reason". A
// dup shares the file offset with the caller's descriptor and every other dup:
// read it by position (pread), never by its offset.
Result<UniqueFd> OpenSourceFile(const Source& source);

// An open file read from its first byte, closed on every way out. It keeps its own
// offset and reads by position, so the descriptor's offset, which dups share, is
// neither used nor moved.
class OpenFile {
  public:
    // Opens a regular file for reading (see OpenRegularFile); the error reads
    // "open PATH: reason".
    static Result<OpenFile> Open(std::string_view path);
    // The same for a file source (see OpenSourceFile).
    static Result<OpenFile> Open(const Source& source);

    // Up to n bytes; 0 at the end of the file. The error reads "read PATH: reason".
    Result<size_t> Read(char* dst, size_t n);

    // The rest of the file, at most maxBytes of it (truncated tells whether more
    // was left unread).
    Result<std::string> ReadAll(size_t maxBytes = SIZE_MAX, bool* truncated = nullptr);

    // Back to the first byte, to read the file once more.
    Status Rewind();

  private:
    OpenFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    UniqueFd fd_;
    std::string path_;
    uint64_t offset_ = 0;
};

// An open file as a byte source.
class FileSource final : public ByteSource {
  public:
    explicit FileSource(OpenFile file) : file_(std::move(file)) {}
    Result<size_t> Read(char* dst, size_t n) override { return file_.Read(dst, n); }
    Status Rewind() { return file_.Rewind(); }

  private:
    OpenFile file_;
};

// The most a document extractor reads of one file to hold it whole (kMaxHeldWhole),
// and the diagnostic printed, with the figure, when a file goes on past it: the
// extractor then reads the first kMaxWholeFileRead bytes only.
inline constexpr size_t kMaxWholeFileRead = static_cast<size_t>(kMaxHeldWhole);
// The detail of a top-level file so cut, noted as Unread::SizeLimit.
inline constexpr std::string_view kWholeFileCutDetail = "the file is read on its first 256 MiB";
inline constexpr std::string_view kWholeFileLimitMessage =
    "文件读取数据达到上限，其余部分不再读取:";

// A document file read whole for an extractor: a regular file only (see
// OpenRegularFile), up to kMaxWholeFileRead bytes, the limit's message printed when
// it cuts the file. It never fails as a whole: open and read failures are kept apart,
// beside what was read, for the messages that name them. (dlp::ReadWholeFile is the
// daemon's plain read of its own files.)
struct WholeFile {
    std::string bytes;
    std::optional<Error> openError;
    std::optional<Error> readError;
    bool truncated = false;  // the file went on past kMaxWholeFileRead
};
WholeFile ReadDocumentFile(const Source& source);

// A whole-file read that failed (open or read): its debug line and the file noted
// as not read.
void NoteWholeFileFailure(const WholeFile& file, std::string_view message,
                          const ExtractContext& ctx);

// A source held whole in memory: a buffer as it is (not cut to the size argument),
// a file read whole (within kMaxWholeFileRead).
struct HeldBytes {
    std::string owned;          // a file's bytes
    std::string_view borrowed;  // a buffer
    bool isFile = false;

    std::string_view View() const { return isFile ? std::string_view(owned) : borrowed; }
};

// Nothing when the file cannot be opened or read, after openFailed or readFailed
// with the error; either, and a file cut at kMaxWholeFileRead, is noted as not read.
std::optional<HeldBytes> HoldWhole(const Source& source, std::string_view openFailed,
                                   std::string_view readFailed, const ExtractContext& ctx);

}  // namespace dlp::doctotext
