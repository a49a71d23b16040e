/*
 * Maps the whole pages of a large buffer in one madvise call, and does nothing where the headers
 * lack MADV_POPULATE_WRITE.
 */
#include "common/Prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace dlp {

void PrefaultForWrite(void* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
    if (n < kPrefaultMinBytes) return;
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The mask works because page sizes are powers of two.
    const auto begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace dlp
