/*
 * Reads a ZIP file's central directory and its members' local headers through a descriptor, by
 * position. The end record is searched for from the back of the file, gives way to a ZIP64 end
 * record when a locator stands before it, and yields the place of the directory, which is then
 * read whole and parsed entry by entry. Lengths and offsets are checked against the file or the
 * bytes in hand before they are used, and the first bad one fails the whole call, so no partial
 * list comes back. No state is kept between calls.
 */
#include "doctotext/compressextractor/ZipDirectory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/ZipSignature.hpp"
#include "ole2/LittleEndian.hpp"

namespace dlp::doctotext::compress {
namespace {

constexpr uint32_t kEndSignature = ZipSignatureValue(kZipEndSignature);
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = ZipSignatureValue(kZipLocalHeaderSignature);
// The sizes here are those of the fixed parts; names, extra fields and comments come on top.
constexpr uint64_t kEndSize = 22;
constexpr uint64_t kMaxComment = 65535;
constexpr uint64_t kZip64LocatorSize = 20;
constexpr uint64_t kZip64EndSize = 56;
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kLocalSize = 30;
// A 32-bit field holding this value says that the real one is in the ZIP64 extra field.
constexpr uint32_t kEscape32 = 0xFFFFFFFF;
constexpr uint16_t kZip64Tag = 0x0001;

// Checks no bounds: the caller must know that the bytes to be read lie inside s.
const uint8_t* At(std::string_view s, size_t at) {
    return reinterpret_cast<const uint8_t*>(s.data() + at);
}
uint16_t U16(std::string_view s, size_t at) {
    return ole2::Le16(At(s, at));
}
uint32_t U32(std::string_view s, size_t at) {
    return ole2::Le32(At(s, at));
}
uint64_t U64(std::string_view s, size_t at) {
    return ole2::Le64(At(s, at));
}

Result<uint64_t> FileSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Fail(Error::FromErrno(errno));
    return static_cast<uint64_t>(st.st_size);
}

// Exactly n bytes at offset, which the caller has checked against the file size.
Result<std::string> ReadAt(int fd, uint64_t offset, uint64_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
        // pread leaves the descriptor's file position alone, and one call may return less than
        // asked, hence the loop.
        const ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Fail(Error::FromErrno(errno));
        // The range was inside the file when its size was taken, so an early end means the file
        // has shrunk since.
        if (r == 0) return Fail("zip: file shorter than its directory says");
        got += static_cast<size_t>(r);
    }
    return out;
}

Error Malformed(std::string_view what) {
    return Error("zip: " + std::string(what));
}

struct DirectoryPlace {
    uint64_t entries = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
};

// Takes the last end signature in the file that leaves room for a whole record. Only the final
// 65557 bytes (22 plus the longest comment) are searched.
Result<DirectoryPlace> FindDirectory(int fd, uint64_t fileSize) {
    if (fileSize < kEndSize) return Fail(Malformed("no end of central directory"));
    const uint64_t tailSize = std::min(fileSize, kEndSize + kMaxComment);
    const uint64_t tailAt = fileSize - tailSize;
    auto tail = ReadAt(fd, tailAt, tailSize);
    if (!tail) return Fail(tail.error());
    // One past the last possible start, as the loop steps back before it looks. A 22-byte file
    // gives 1, so offset 0 is tried once and the next round fails.
    uint64_t at = tailSize - kEndSize + 1;
    do {
        if (at == 0) return Fail(Malformed("no end of central directory"));
        --at;
    } while (U32(*tail, at) != kEndSignature);
    const uint64_t endAt = tailAt + at;
    DirectoryPlace place{U16(*tail, at + 10), U32(*tail, at + 12), U32(*tail, at + 16)};
    uint64_t limit = endAt;  // the directory ends before the records that follow it

    if (endAt >= kZip64LocatorSize) {
        auto locator = ReadAt(fd, endAt - kZip64LocatorSize, kZip64LocatorSize);
        if (!locator) return Fail(locator.error());
        // Once the locator is there, the ZIP64 record replaces all three values, even those that
        // fitted the shorter fields.
        if (U32(*locator, 0) == kZip64LocatorSignature) {
            const uint64_t recordAt = U64(*locator, 8);
            // The record must fit whole before the locator. With endAt 1000 the locator starts at
            // 980, so recordAt may be at most 924.
            if (recordAt > endAt - kZip64LocatorSize ||
                endAt - kZip64LocatorSize - recordAt < kZip64EndSize)
                return Fail(Malformed("ZIP64 end record out of the file"));
            auto record = ReadAt(fd, recordAt, kZip64EndSize);
            if (!record) return Fail(record.error());
            if (U32(*record, 0) != kZip64EndSignature)
                return Fail(Malformed("ZIP64 end record missing"));
            place = {U64(*record, 32), U64(*record, 40), U64(*record, 48)};
            limit = recordAt;
        }
    }
    // Subtracting after the first test keeps a huge offset plus size from wrapping round.
    if (place.offset > limit || place.size > limit - place.offset)
        return Fail(Malformed("central directory out of the file"));
    // Bounds the memory taken, since the directory is read in one piece.
    if (place.size > kMaxZipDirectory) return Fail(Malformed("central directory too large"));
    // Bounds the later reserve by the bytes present: a directory of 100 bytes can hold at most 2
    // entries of 46.
    if (place.entries > place.size / kCentralSize)
        return Fail(Malformed("more entries than the directory holds"));
    return place;
}

}  // namespace

// Replaces the escaped values with the 64-bit ones of the first ZIP64 field; other fields are
// skipped, and fewer than 4 bytes left over are ignored. False means a length runs past its end;
// values may already have been changed by then.
bool ApplyZip64Extra(std::string_view extra, uint64_t& size, uint64_t& compressedSize,
                     uint64_t* offset, bool& found) {
    found = false;
    while (extra.size() >= 4) {
        const uint16_t tag = U16(extra, 0);
        const uint16_t len = U16(extra, 2);
        if (len > extra.size() - 4) return false;
        std::string_view body = extra.substr(4, len);
        extra.remove_prefix(4 + size_t{len});
        if (tag != kZip64Tag) continue;
        found = true;
        // The field holds only the escaped values, in this order. With size and offset escaped but
        // compressedSize 1000, the first 8 bytes are the size and the next 8 the offset. A null
        // offset is passed for local headers.
        for (uint64_t* field : {&size, &compressedSize, offset}) {
            if (!field || *field != kEscape32) continue;
            if (body.size() < 8) return false;
            *field = U64(body, 0);
            body.remove_prefix(8);
        }
        return true;
    }
    return true;
}

Result<std::vector<ZipEntry>> ReadZipDirectory(int fd) {
    auto fileSize = FileSize(fd);
    if (!fileSize) return Fail(fileSize.error());
    auto place = FindDirectory(fd, *fileSize);
    if (!place) return Fail(place.error());
    auto bytes = ReadAt(fd, place->offset, place->size);
    if (!bytes) return Fail(bytes.error());
    const std::string_view dir = *bytes;

    std::vector<ZipEntry> entries;
    entries.reserve(place->entries);
    size_t at = 0;
    for (uint64_t i = 0; i < place->entries; ++i) {
        // at never exceeds dir.size(), so the subtraction cannot wrap.
        if (dir.size() - at < kCentralSize || U32(dir, at) != kCentralSignature)
            return Fail(Malformed("bad central directory entry"));
        const size_t nameLen = U16(dir, at + 28);
        const size_t extraLen = U16(dir, at + 30);
        const size_t commentLen = U16(dir, at + 32);
        if (dir.size() - at - kCentralSize < nameLen + extraLen + commentLen)
            return Fail(Malformed("central directory entry out of the directory"));
        ZipEntry e;
        e.flags = U16(dir, at + 8);
        e.method = U16(dir, at + 10);
        e.crc = U32(dir, at + 16);
        e.compressedSize = U32(dir, at + 20);
        e.size = U32(dir, at + 24);
        e.localOffset = U32(dir, at + 42);
        e.name.assign(dir.substr(at + kCentralSize, nameLen));
        bool zip64 = false;
        if (!ApplyZip64Extra(dir.substr(at + kCentralSize + nameLen, extraLen), e.size,
                             e.compressedSize, &e.localOffset, zip64))
            return Fail(Malformed("bad ZIP64 extra field"));
        // Tested after the replacement: with a ZIP64 field present, a value still equal to the
        // escape is a real 4294967295.
        if (e.size == kEscape32 || e.compressedSize == kEscape32 || e.localOffset == kEscape32)
            if (!zip64) return Fail(Malformed("ZIP64 fields missing"));
        // The least a member needs: its fixed local header and its compressed data. The local name
        // and extra lengths are not known yet.
        if (e.localOffset > *fileSize || *fileSize - e.localOffset < kLocalSize ||
            *fileSize - e.localOffset - kLocalSize < e.compressedSize)
            return Fail(Malformed("member out of the file"));
        entries.push_back(std::move(e));
        at += kCentralSize + nameLen + extraLen + commentLen;
    }
    // Gives the order in which the members lie in the file; entries sharing an offset keep their
    // directory order.
    std::stable_sort(entries.begin(), entries.end(), [](const ZipEntry& a, const ZipEntry& b) {
        return a.localOffset < b.localOffset;
    });
    return entries;
}

// The caller gets the header's own values, which may differ from the central entry's: a ZIP writer
// that streams can leave CRC and sizes zero here and put them after the data.
Result<ZipLocalHeader> ReadZipLocalHeader(int fd, uint64_t offset) {
    auto fileSize = FileSize(fd);
    if (!fileSize) return Fail(fileSize.error());
    if (offset > *fileSize || *fileSize - offset < kLocalSize)
        return Fail(Malformed("local header out of the file"));
    auto fixed = ReadAt(fd, offset, kLocalSize);
    if (!fixed) return Fail(fixed.error());
    if (U32(*fixed, 0) != kLocalSignature) return Fail(Malformed("bad local header"));
    const uint64_t nameLen = U16(*fixed, 26);
    const uint64_t extraLen = U16(*fixed, 28);
    if (*fileSize - offset - kLocalSize < nameLen + extraLen)
        return Fail(Malformed("local header out of the file"));
    auto rest = ReadAt(fd, offset + kLocalSize, nameLen + extraLen);
    if (!rest) return Fail(rest.error());
    ZipLocalHeader h;
    h.entry.flags = U16(*fixed, 6);
    h.entry.method = U16(*fixed, 8);
    h.entry.crc = U32(*fixed, 14);
    h.entry.compressedSize = U32(*fixed, 18);
    h.entry.size = U32(*fixed, 22);
    h.entry.localOffset = offset;
    h.entry.name = rest->substr(0, nameLen);
    if (!ApplyZip64Extra(std::string_view(*rest).substr(nameLen), h.entry.size,
                         h.entry.compressedSize, nullptr, h.zip64))
        return Fail(Malformed("bad ZIP64 extra field"));
    // Uses the local lengths, as the extra field here may differ in length from the central one.
    // Whether the data itself fits the file is not checked here.
    h.dataOffset = offset + kLocalSize + nameLen + extraLen;
    return h;
}

}  // namespace dlp::doctotext::compress
