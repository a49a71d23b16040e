#pragma once
// A ZIP file's central directory and local headers read by position from a file
// descriptor: what a member's data needs to be reached and inflated without
// libarchive. Bounds-checked against the file size; anything malformed is an error,
// and the caller then leaves the archive to libarchive.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.hpp"

namespace dlp::doctotext::compress {

struct ZipEntry {
    std::string name;
    uint16_t flags = 0;   // general-purpose bits; bit 0: encrypted, bit 3: sizes after the data
    uint16_t method = 0;  // 0 stored, 8 deflate
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;  // of the local header
};

// The central entries sorted by local header offset, the order in which libarchive's
// seekable reader gives them. An error when the directory is malformed, does not sit
// where the end record says, or is larger than kMaxZipDirectory.
inline constexpr uint64_t kMaxZipDirectory = uint64_t{256} << 20;
Result<std::vector<ZipEntry>> ReadZipDirectory(int fd);

// A local header: its own copy of the entry's fields (ZIP64 ones applied) and where
// the data starts.
struct ZipLocalHeader {
    ZipEntry entry;
    bool zip64 = false;  // the header has a ZIP64 extra field
    uint64_t dataOffset = 0;
};
Result<ZipLocalHeader> ReadZipLocalHeader(int fd, uint64_t offset);

// The ZIP64 extended information (tag 0x0001) of an extra field applied to the fields
// that are 0xFFFFFFFF, in the order the format gives them; offset may be null. False
// when the field is malformed or too short for them; found tells whether it was there.
bool ApplyZip64Extra(std::string_view extra, uint64_t& size, uint64_t& compressedSize,
                     uint64_t* offset, bool& found);

}  // namespace dlp::doctotext::compress
