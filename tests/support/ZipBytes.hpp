#pragma once
// Places in ZIP files, for tests that craft or damage archives.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/LittleEndian.hpp"

namespace dlp::doctotext::testing {

// Where the central directory entry of the member called name starts (npos if none).
inline size_t CentralEntryOf(std::string_view zip, std::string_view name) {
    for (size_t at = zip.find("PK\1\2"); at != std::string_view::npos;
         at = zip.find("PK\1\2", at + 4)) {
        if (zip.size() - at < 46) break;
        const size_t n = dlp::testing::Le16At(zip, at + 28);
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
        const size_t len = 46 + size_t{dlp::testing::Le16At(zip, at + 28)} +
                           dlp::testing::Le16At(zip, at + 30) + dlp::testing::Le16At(zip, at + 32);
        reversed.insert(0, zip, at, len);
        at += len;
    }
    return zip.substr(0, begin) + reversed + zip.substr(end);
}

}  // namespace dlp::doctotext::testing
