/*
 * Reads from the front of a view it does not own, shrinking it until reads give 0.
 */
#include "common/ByteSource.hpp"

#include <algorithm>
#include <cstring>

namespace dlp {

Result<size_t> MemorySource::Read(char* dst, size_t n) {
    const size_t k = std::min(n, rest_.size());
    if (k > 0) std::memcpy(dst, rest_.data(), k);
    rest_.remove_prefix(k);
    return k;
}

}  // namespace dlp
