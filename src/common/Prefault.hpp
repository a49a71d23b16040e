#pragma once
// Room that is about to be written in full, mapped in one call rather than a
// page fault at a time: on virtual machines each fault is a costly exit, and a
// document of tens of MiB takes thousands of them.
#include <cstddef>

namespace dlp {

// Maps the whole pages inside [p, p + n) for writing when n is large enough to
// be worth a system call (kPrefaultMinBytes); a hint only: nothing is reported,
// and without kernel support the pages fault in as they are written.
void PrefaultForWrite(void* p, size_t n);

inline constexpr size_t kPrefaultMinBytes = size_t{1} << 20;

}  // namespace dlp
