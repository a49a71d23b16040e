#pragma once
// An owned libarchive reader restricted to one format, over a file descriptor, a
// buffer or a byte source, with the entry data as a ByteSource.
#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp::doctotext::compress {

// Raw: one compressed stream (xz, lzma, bzip2, zstd, lzip, lz4) read as a single entry.
enum class ArchiveFormat { Zip, Tar, SevenZip, Rar, Raw };

// The text of the end-of-data condition in messages.
inline constexpr std::string_view kEndOfData = "EOF";

class ArchiveReader {
  public:
    // Over a buffer that outlives the reader.
    static Result<ArchiveReader> OverBuffer(ArchiveFormat format, std::string_view bytes);
    // Over an open file (seekable, so ZIP reads its central directory), closed with
    // the reader.
    static Result<ArchiveReader> OverFile(ArchiveFormat format, UniqueFd fd);
    // Over an open file that outlives the reader. The file is read by position, so
    // several readers can share one descriptor.
    static Result<ArchiveReader> OverSharedFile(ArchiveFormat format, int fd);
    // Over a byte source that outlives the reader, read once from start to end.
    static Result<ArchiveReader> OverSource(ArchiveFormat format, ByteSource& source);

    ArchiveReader(ArchiveReader&&) noexcept;
    ArchiveReader& operator=(ArchiveReader&&) = delete;
    ~ArchiveReader();

    enum class Step { Entry, End, Skip, Fatal };
    struct Next {
        Step step;
        archive_entry* entry = nullptr;
        Error error;  // for Skip (this entry is bad) and Fatal (the walk cannot go on)
    };
    Next NextHeader();

    // The current entry's data (read with archive_read_data).
    ByteSource& Data() { return data_; }

    archive* Handle() { return a_; }

  private:
    struct Tap;
    struct Cursor;
    class EntryData final : public ByteSource {
      public:
        explicit EntryData(archive* a) : a_(a) {}
        Result<size_t> Read(char* dst, size_t n) override;
        archive* a_;
    };

    ArchiveReader(archive* a, std::unique_ptr<Tap> tap, std::unique_ptr<Cursor> cursor,
                  UniqueFd fd);
    static Result<ArchiveReader> Start(ArchiveFormat format, std::unique_ptr<Tap> tap,
                                       std::unique_ptr<Cursor> cursor, UniqueFd fd,
                                       std::string_view bytes);

    UniqueFd fd_;  // declared first: closed after the reader is freed
    archive* a_;
    std::unique_ptr<Tap> tap_;
    std::unique_ptr<Cursor> cursor_;
    EntryData data_;
};

}  // namespace dlp::doctotext::compress
