/*
 * Shrinks a buffer to the 2 MiB blocks lying wholly inside it and asks for huge pages there.
 */
#include "common/HugePages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace dlp {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

}  // namespace

void AdviseHugePages(const void* data, size_t size) {
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // The start rounds up and the end down: 4 MiB of data at address 3 MiB gives the range 4 to 6
    // MiB.
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last <= first) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void ReserveLarge(std::string& s, size_t n) {
    const size_t want = s.size() + n;
    if (want <= s.capacity()) return;
    s.reserve(want);
    AdviseHugePages(s.data(), s.capacity());
}

}  // namespace dlp
