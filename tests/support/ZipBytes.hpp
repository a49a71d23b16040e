#pragma once
// Little-endian fields of ZIP files for tests that craft or damage archives.
#include <cstdint>
#include <string>
#include <string_view>

namespace dlp::doctotext::testing {

inline uint32_t ZipU32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}
inline uint16_t ZipU16(std::string_view s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1])
                                                                   << 8);
}
inline void PutZipU32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
inline void PutZipU16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

// Where the central directory entry of the member called name starts (npos if none).
inline size_t CentralEntryOf(std::string_view zip, std::string_view name) {
    for (size_t at = zip.find("PK\1\2"); at != std::string_view::npos;
         at = zip.find("PK\1\2", at + 4)) {
        if (zip.size() - at < 46) break;
        const size_t n = ZipU16(zip, at + 28);
        if (zip.substr(at + 46, n) == name) return at;
    }
    return std::string_view::npos;
}

// The archive with its central directory's entries in reverse order (the files stay
// where they are). The directory is taken to start with first's entry.
inline std::string ReverseCentralDirectory(const std::string& zip, std::string_view first) {
    const size_t begin = CentralEntryOf(zip, first);
    size_t end = zip.find("PK\6\6", begin);
    if (end == std::string::npos) end = zip.find("PK\5\6", begin);
    std::string reversed;
    for (size_t at = begin; at < end;) {
        const size_t len =
            46 + size_t{ZipU16(zip, at + 28)} + ZipU16(zip, at + 30) + ZipU16(zip, at + 32);
        reversed.insert(0, zip, at, len);
        at += len;
    }
    return zip.substr(0, begin) + reversed + zip.substr(end);
}

}  // namespace dlp::doctotext::testing
