#include "doctotext/fileidentify/ZipTail.hpp"

#include "common/ZipSignature.hpp"
#include "doctotext/fileidentify/SniffResult.hpp"

namespace dlp::doctotext {

bool EndsWithZipDirectory(std::string_view tail, uint64_t totalSize) {
    constexpr size_t kRecord = 22;
    if (tail.size() < kRecord || tail.size() > totalSize) return false;
    const uint64_t tailStart = totalSize - tail.size();
    // The last record wins, as for the readers: search backwards.
    for (size_t at = tail.size() - kRecord + 1; at-- > 0;) {
        if (!sniff::HasAt(tail, at, kZipEndSignature)) continue;
        const uint32_t directorySize = sniff::U32(tail, at + 12);
        const uint32_t commentLength = sniff::U16(tail, at + 20);
        if (at + kRecord + commentLength != tail.size()) continue;
        return directorySize <= tailStart + at;
    }
    return false;
}

}  // namespace dlp::doctotext
