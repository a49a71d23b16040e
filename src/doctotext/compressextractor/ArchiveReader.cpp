/*
 * Presents one archive as a run of headers, each with its data behind a ByteSource. The Over
 * functions differ in the input they pass to Start, which enables a single format and opens the
 * archive over a Tap, a Cursor or a memory buffer. libarchive then calls back into the Tap or
 * Cursor when it needs bytes, and both put a failure on the archive, where ArchiveError finds it.
 * NextHeader has to come before Data, since the data is that of the entry last reached.
 */
#include "doctotext/compressextractor/ArchiveReader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace dlp::doctotext::compress {
namespace {

constexpr size_t kSourceBlock = 65536;

// False when a decoder is missing or would run as an external program.
bool EnableFormat(archive* a, ArchiveFormat format) {
    switch (format) {
        case ArchiveFormat::Zip:
            // Needs an input that can seek: Cursor and the memory buffer can, Tap cannot.
            archive_read_support_format_zip_seekable(a);
            break;
        case ArchiveFormat::Tar:
            archive_read_support_format_tar(a);
            break;
        case ArchiveFormat::SevenZip:
            archive_read_support_format_7zip(a);
            break;
        case ArchiveFormat::Rar:
            archive_read_support_format_rar(a);
            archive_read_support_format_rar5(a);
            break;
        case ArchiveFormat::Raw:
            // A filter call answers ARCHIVE_WARN when libarchive would start an external program
            // for it, so anything but ARCHIVE_OK refuses the format.
            for (int (*filter)(archive*) :
                 {archive_read_support_filter_xz, archive_read_support_filter_lzma,
                  archive_read_support_filter_bzip2, archive_read_support_filter_zstd,
                  archive_read_support_filter_lzip, archive_read_support_filter_lz4})
                if (filter(a) != ARCHIVE_OK) return false;
            archive_read_support_format_raw(a);
            break;
    }
    return true;
}

// Copies the text, because the string belongs to the archive, which Start frees when it returns
// the error.
Error ArchiveError(archive* a, std::string_view fallback) {
    const char* s = archive_error_string(a);
    return Error(s ? std::string(s) : std::string(fallback), archive_errno(a));
}

}  // namespace

// Feeds libarchive from a ByteSource.
struct ArchiveReader::Tap {
    explicit Tap(ByteSource& s) : source(s), block(kSourceBlock) {}

    // Returns the byte count, where 0 tells libarchive the input has ended. The block must stay
    // untouched until the next call, as libarchive reads straight from it.
    static la_ssize_t Read(archive* a, void* self, const void** out) {
        auto* t = static_cast<Tap*>(self);
        auto got = t->source.Read(t->block.data(), t->block.size());
        if (!got) {
            // An error without a code becomes EIO; the "%s" keeps percent signs in the message
            // from being taken as a format.
            archive_set_error(a, got.error().code ? got.error().code : EIO, "%s",
                              got.error().message.c_str());
            return -1;
        }
        *out = t->block.data();
        return static_cast<la_ssize_t>(*got);
    }

    ByteSource& source;
    std::vector<char> block;
};

// Feeds libarchive from a file by position, with an offset of its own.
struct ArchiveReader::Cursor {
    explicit Cursor(int descriptor) : fd(descriptor), block(kSourceBlock) {}

    static la_ssize_t Read(archive* a, void* self, const void** out) {
        auto* c = static_cast<Cursor*>(self);
        ssize_t got;
        do {
            got = ::pread(c->fd, c->block.data(), c->block.size(), c->offset);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            archive_set_error(a, errno, "read error");
            return -1;
        }
        c->offset += got;
        *out = c->block.data();
        return got;
    }

    // Moves the offset without reading. Landing past the end of the file is no error here: the
    // next pread then returns 0, the end of input.
    static la_int64_t Skip(archive*, void* self, la_int64_t request) {
        static_cast<Cursor*>(self)->offset += request;
        return request;
    }

    static la_int64_t Seek(archive* a, void* self, la_int64_t offset, int whence) {
        auto* c = static_cast<Cursor*>(self);
        int64_t base = 0;
        if (whence == SEEK_CUR) {
            base = c->offset;
        } else if (whence == SEEK_END) {
            struct stat st {};
            if (::fstat(c->fd, &st) != 0) {
                archive_set_error(a, errno, "seek error");
                return ARCHIVE_FATAL;
            }
            base = st.st_size;
        }
        // Refuses a target before the start of the file. In a file of 1000 bytes, SEEK_END with
        // -22 gives 978, while -1001 is below -1000 and fails.
        if (offset < -base) {
            archive_set_error(a, EINVAL, "seek error");
            return ARCHIVE_FATAL;
        }
        c->offset = base + offset;
        return c->offset;
    }

    int fd;
    int64_t offset = 0;
    std::vector<char> block;
};

// Returns 0 at the end of the entry. Negative values are libarchive status codes, warnings among
// them, and become an error.
Result<size_t> ArchiveReader::EntryData::Read(char* dst, size_t n) {
    const la_ssize_t got = archive_read_data(a_, dst, n);
    if (got < 0) return Fail(ArchiveError(a_, "read error"));
    return static_cast<size_t>(got);
}

// libarchive holds the raw address of the Tap or Cursor, which stays the same when the reader
// moves because both live on the heap.
ArchiveReader::ArchiveReader(archive* a, std::unique_ptr<Tap> tap, std::unique_ptr<Cursor> cursor,
                             UniqueFd fd)
    : fd_(std::move(fd)), a_(a), tap_(std::move(tap)), cursor_(std::move(cursor)), data_(a) {}

// Leaves o.a_ null so that the archive is freed once. data_ is built from the new a_, which is
// initialised before it.
ArchiveReader::ArchiveReader(ArchiveReader&& o) noexcept
    : fd_(std::move(o.fd_)),
      a_(std::exchange(o.a_, nullptr)),
      tap_(std::move(o.tap_)),
      cursor_(std::move(o.cursor_)),
      data_(a_) {}

// The archive goes first, while the Tap, Cursor and descriptor it was opened over still exist; a
// moved-from reader has no archive to free.
ArchiveReader::~ArchiveReader() {
    if (a_) archive_read_free(a_);
}

Result<ArchiveReader> ArchiveReader::Start(ArchiveFormat format, std::unique_ptr<Tap> tap,
                                           std::unique_ptr<Cursor> cursor, UniqueFd fd,
                                           std::string_view bytes) {
    archive* a = archive_read_new();
    if (!a) return Fail("out of memory");
    // Owned from here on: the reader frees it on every way out.
    ArchiveReader reader(a, std::move(tap), std::move(cursor), std::move(fd));
    if (!EnableFormat(a, format)) return Fail(ArchiveError(a, "no built-in decoder"));
    int r;
    if (reader.tap_) {
        r = archive_read_open(a, reader.tap_.get(), nullptr, &Tap::Read, nullptr);
    } else if (reader.cursor_) {
        // Set one by one because archive_read_open takes no seek callback.
        archive_read_set_callback_data(a, reader.cursor_.get());
        archive_read_set_read_callback(a, &Cursor::Read);
        archive_read_set_skip_callback(a, &Cursor::Skip);
        archive_read_set_seek_callback(a, &Cursor::Seek);
        r = archive_read_open1(a);
    } else {
        r = archive_read_open_memory(a, bytes.data(), bytes.size());
    }
    if (r != ARCHIVE_OK) return Fail(ArchiveError(a, "unrecognized archive format"));
    return reader;
}

Result<ArchiveReader> ArchiveReader::OverBuffer(ArchiveFormat format, std::string_view bytes) {
    return Start(format, nullptr, nullptr, UniqueFd(), bytes);
}

Result<ArchiveReader> ArchiveReader::OverFile(ArchiveFormat format, UniqueFd fd) {
    // Taken before the call, as the order in which arguments are evaluated is unspecified and the
    // move could empty fd first.
    const int descriptor = fd.get();
    return Start(format, nullptr, std::make_unique<Cursor>(descriptor), std::move(fd), {});
}

Result<ArchiveReader> ArchiveReader::OverSharedFile(ArchiveFormat format, int fd) {
    return Start(format, nullptr, std::make_unique<Cursor>(fd), UniqueFd(), {});
}

Result<ArchiveReader> ArchiveReader::OverSource(ArchiveFormat format, ByteSource& source) {
    return Start(format, std::make_unique<Tap>(source), nullptr, UniqueFd(), {});
}

// The entry belongs to the archive and is reused by the next call, so neither it nor a view into
// it may be kept past that.
ArchiveReader::Next ArchiveReader::NextHeader() {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(a_, &e);
    switch (r) {
        case ARCHIVE_OK:
        case ARCHIVE_WARN:
            return {Step::Entry, e, {}};
        case ARCHIVE_EOF:
            return {Step::End, nullptr, Error(std::string(kEndOfData))};
        // The archive stays usable after these, so the walk may ask for the next header.
        case ARCHIVE_RETRY:
        case ARCHIVE_FAILED:
            return {Step::Skip, nullptr, ArchiveError(a_, "bad entry")};
        default:
            return {Step::Fatal, nullptr, ArchiveError(a_, "bad archive")};
    }
}

}  // namespace dlp::doctotext::compress
