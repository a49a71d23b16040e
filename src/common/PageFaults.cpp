/*
 * Cuts the cost of filling large buffers by advising huge pages for them or by mapping their pages
 * ahead of the writes. Ranges are rounded inward, so memory next to the buffer is not touched.
 */
#include "common/PageFaults.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace dlp {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

}  // namespace

void AdviseHugePages(const void* data, size_t size) {
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last <= first) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void ReserveLarge(std::string& s, size_t n) {
    const size_t want = s.size() + n;
    if (want <= s.capacity()) return;
    s.reserve(want);
    // Given before the new room is written, since the advice helps pages that are not yet mapped.
    AdviseHugePages(s.data(), s.capacity());
}

void PrefaultForWrite(void* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
    if (n < kPrefaultMinBytes) return;
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 1 MiB at 0x1100 gives 0x2000 to 0x101000; the partial pages at both
    // ends fault in normally.
    const auto begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace dlp
