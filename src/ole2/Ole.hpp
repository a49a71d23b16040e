#pragma once
// Compound files (the container of .doc, .xls and .ppt): header, sector and
// mini-sector allocation tables, directory, and streams opened as byte sources.
// Sectors are always 512 bytes and mini sectors 64, whatever the header says.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ole2/SeekableSource.hpp"
#include "ole2/StreamReader.hpp"

namespace dlp::ole2 {

inline constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                      0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr uint16_t kByteOrder = 0xFFFE;
inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kHeaderFatSectors = 109;
inline constexpr size_t kEntriesPerSector = kSectorSize / 4;
inline constexpr size_t kDifatEntriesPerSector = kEntriesPerSector - 1;
inline constexpr size_t kDirEntrySize = 128;
inline constexpr uint16_t kMinNameSize = 2;
inline constexpr uint16_t kMaxNameSize = 67;
inline constexpr const char* kNotOleText = "not an excel file";

struct Header {
    std::array<uint8_t, 8> Id{};
    std::array<uint8_t, 16> Clid{};
    uint16_t Verminor = 0, Verdll = 0, Byteorder = 0, Lsectorb = 0, Lssectorb = 0;
    uint32_t Cfat = 0, Dirstart = 0, Sectorcutoff = 0, Sfatstart = 0, Csfat = 0, Difstart = 0,
             Cdif = 0;
    std::array<uint32_t, kHeaderFatSectors> Msat{};
};

// One 128-byte directory entry.
struct File {
    std::array<uint16_t, 32> NameBts{};
    uint16_t Bsize = 0;
    uint8_t Type = 0;
    uint8_t Flag = 0;
    uint32_t Left = 0, Right = 0, Child = 0;
    std::array<uint8_t, 16> Guid{};
    uint32_t Userflags = 0;
    std::array<uint8_t, 16> Time{};
    uint32_t Sstart = 0, Size = 0, Proptype = 0;

    // The first Bsize / 2 - 1 code units, decoded as UTF-16 (as UTF-8).
    std::string Name() const;
};

struct Ole {
    Header header;
    uint32_t Lsector = kSectorSize;
    uint32_t Lssector = kMiniSectorSize;
    std::shared_ptr<const SectorTable> SecID;
    std::shared_ptr<const SectorTable> SSecID;
    std::vector<File> Files;
    std::shared_ptr<SeekableSource> reader;

    // The directory entries up to the first empty one, `limit` at most. On a
    // read error the entries read so far are kept in `Files` and the error is
    // returned.
    Result<std::vector<File>> ListDir(size_t limit = SIZE_MAX);
    // A byte source over the entry's stream; `root` is needed for small streams.
    // Small streams share one reader of the mini stream (each read positions
    // it afresh), so the streams of one Ole are read from one thread at a time.
    Result<std::unique_ptr<StreamReader>> OpenFile(const File& entry, const File* root) const;
    // The entry's stream, its declared size at most `limit` bytes, read once
    // through its chain: shorter when the chain (or the file) ends first; an
    // error when the chain is broken (a loop, a sector outside its table).
    Result<std::vector<uint8_t>> ReadStream(const File& entry, const File* root,
                                            uint64_t limit = UINT64_MAX) const;
    // The same read, a broken chain ending the bytes instead of failing the read.
    struct BrokenStream {
        std::vector<uint8_t> bytes;   // up to the end, or up to the break
        std::optional<Error> broken;  // where the chain broke, if it did
    };
    Result<BrokenStream> ReadStreamUpToBreak(const File& entry, const File* root,
                                             uint64_t limit = UINT64_MAX) const;
    // The strict read, its bytes handed to `take` in order, in pieces, instead of
    // being kept (a reader that needs a part of a large stream copies no more);
    // returns how many bytes were read.
    Result<uint64_t> VisitStream(const File& entry, const File* root, uint64_t limit,
                                 const std::function<void(std::span<const uint8_t>)>& take) const;

  private:
    // The read under all three: how many bytes reached `take`, and where the chain
    // broke, if it did; an error only when the stream cannot be opened.
    struct StreamWalk {
        uint64_t count = 0;
        std::optional<Error> broken;
    };
    Result<StreamWalk> WalkStream(const File& entry, const File* root, uint64_t limit,
                                  const std::function<void(std::span<const uint8_t>)>& take) const;

    mutable std::shared_ptr<StreamReader> miniStream_;
    mutable uint32_t miniStreamStart_ = kEndOfChain;
};

struct OpenOptions {
    // The header's byte-order mark must be 0xFFFE (the Word and PowerPoint
    // readers have always taken the signature alone).
    bool checkByteOrder = true;
};

// Reads the header and the allocation tables. The character-set name is unused.
// The work is bounded by the file's size: no table takes more sectors than the
// file holds, and a chain of tables that comes back to a sector is an error.
Result<std::unique_ptr<Ole>> Open(std::shared_ptr<SeekableSource> source,
                                  std::string_view charset = "utf-8", OpenOptions options = {});

}  // namespace dlp::ole2
