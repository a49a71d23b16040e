#pragma once
// The way into a compound file used by the Word and PowerPoint readers: the
// header checks and messages of the former quick path (which took the directory
// and every stream as stored contiguously from their first sector), over the
// compound-file reader of src/ole2, which follows each chain of sectors through
// the FAT or the mini FAT. Writers store streams in pieces (LibreOffice does for
// any stream of some size), and small streams live in the mini stream.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp::ole2 {
struct Ole;
class SeekableSource;
class StreamReader;
}  // namespace dlp::ole2

namespace dlp::docparse {

inline constexpr size_t kQuickSectorSize = 512;
inline constexpr size_t kDirectoryEntrySize = 128;
inline constexpr size_t kMaxDirectoryEntries = 100;
inline constexpr size_t kDirStartOffset = 48;
inline constexpr const char* kNotOleText = "非OLE格式文件";
inline constexpr const char* kDirOffsetText = "目录定位失败: ";

using Bytes = std::span<const uint8_t>;

struct DirectoryEntry {
    std::string Name;
    uint32_t StreamStart = 0;
    uint32_t StreamSize = 0;
    uint8_t ObjectType = 0;
    uint16_t NameLength = 0;
};

// The 8-byte compound-file signature; "非OLE格式文件" otherwise.
Status isValidOLE(Bytes data);
// (first directory sector + 1) * 512; "目录定位失败: %w" when the header is short.
Result<uint64_t> getDirectoryOffset(Bytes data);
// Decodes one 128-byte entry (the caller checks that 128 bytes are there).
DirectoryEntry parseDirectoryEntry(Bytes entry);
// Little-endian 16-bit units up to the first 0 unit, one character each;
// surrogates are not paired and become U+FFFD. An odd last byte is ignored.
std::string decodeUTF16LE(Bytes data);
// The same, appended to `out`; false when a 0 unit ended the text (so that a
// text decoded in pieces stops there too).
bool appendUTF16LE(std::string& out, Bytes data);
// Byte offset of a regular stream's first sector `sector`: (sector + 1) * 512.
inline uint64_t streamOffset(uint32_t sector) {
    return (static_cast<uint64_t>(sector) + 1) * kQuickSectorSize;
}

// A compound file held in memory (the bytes are borrowed and must outlive it).
// Every walk is bounded by the file's size: a chain that comes back to a sector
// it has visited is an error at that repeat.
class CompoundFile {
  public:
    // The signature ("非OLE格式文件") and the header's directory field
    // ("目录定位失败: %w") as the quick path checked them, then the allocation
    // tables (their errors wrapped the same way). The byte-order mark is not checked.
    static Result<CompoundFile> Open(Bytes data);
    // The same checks over a compound file read by position from `source` (a file
    // need not be held whole: its streams are read through their chains).
    static Result<CompoundFile> Open(std::shared_ptr<ole2::SeekableSource> source);

    enum class DirectoryEnd {
        Stopped,     // the visitor asked to stop
        Limit,       // `max` entries were visited
        ChainEnded,  // the directory's chain ended
        DataEnded,   // the data ended at an entry boundary before the chain did
    };
    // Visits the directory entries in order through the directory's chain, at
    // most `max`, until `visit` returns false. Errors: "unexpected EOF" when the
    // data ends inside an entry, or the chain's own (a loop, a sector outside
    // its table).
    Result<DirectoryEnd> WalkDirectory(size_t max,
                                       const std::function<bool(const DirectoryEntry&)>& visit);

    // True when the entry's stream lives in the mini stream.
    bool IsSmall(const DirectoryEntry& entry) const;
    // The entry's stream, its declared size at most, read through its chain:
    // shorter when the file ends first; an error when the chain is broken. Small
    // streams need the root entry, which is the directory's first.
    Result<std::vector<uint8_t>> ReadStream(const DirectoryEntry& entry) const;
    // The same read with only the stream's first `keep` bytes kept: its length
    // as ReadStream would give it, and those bytes (the same errors).
    struct StreamHead {
        uint64_t size = 0;
        std::vector<uint8_t> head;
    };
    Result<StreamHead> ReadStreamHead(const DirectoryEntry& entry, size_t keep) const;
    // Bytes [from, to) of the stream (of a length that ReadStreamHead gave), handed
    // to `take` in order, in pieces of an even length but for the last one.
    void ReadStreamRange(const DirectoryEntry& entry, uint64_t from, uint64_t to,
                         const std::function<void(Bytes)>& take) const;

    // A reader of the entry's stream, at its start, for a stream that is not small
    // (small ones are read whole through ReadStream).
    Result<std::unique_ptr<ole2::StreamReader>> OpenStream(const DirectoryEntry& entry) const;

    // The bytes of a file opened from bytes (empty for one opened from a source).
    Bytes data() const { return data_; }
    // The size of the file.
    uint64_t Size() const { return size_; }

  private:
    CompoundFile(Bytes data, uint64_t size, std::shared_ptr<ole2::Ole> ole)
        : data_(data), size_(size), ole_(std::move(ole)) {}
    Bytes data_;
    uint64_t size_ = 0;
    std::shared_ptr<ole2::Ole> ole_;
    bool haveRoot_ = false;
    DirectoryEntry root_;
};

}  // namespace dlp::docparse
