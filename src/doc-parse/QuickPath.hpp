#pragma once
// The quick path into a compound file used by the Word and PowerPoint readers:
// it takes the directory and every stream as stored contiguously from their
// first sector, without the allocation tables.
#include <cstdint>
#include <span>
#include <string>

#include "common/Error.hpp"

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
// Byte offset of a stream that starts at `sector`: (sector + 1) * 512.
inline uint64_t streamOffset(uint32_t sector) {
    return (static_cast<uint64_t>(sector) + 1) * kQuickSectorSize;
}

}  // namespace dlp::docparse
