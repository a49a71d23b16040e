#pragma once
// Fewer page faults for large buffers that are filled once (a file read whole, the
// text extracted from it). Filling 100 MiB page by page takes 25,600 faults, and on a
// virtual machine each is a costly exit that can outweigh the work itself. Both calls
// are hints: where the kernel does not follow them, the pages fault in as they are
// written and nothing else changes.
#include <cstddef>
#include <string>

namespace dlp {

// Asks for huge pages under the whole 2 MiB pages of [data, data + size): 50 faults
// for 100 MiB, and only the parts written are ever backed.
void AdviseHugePages(const void* data, size_t size);

// Reserves room for n more bytes in s, an upper bound of what will be written, under
// huge pages.
void ReserveLarge(std::string& s, size_t n);

// Maps the whole pages of [p, p + n), which are about to be written in full, in one
// call (from kPrefaultMinBytes on, where that is worth a system call).
void PrefaultForWrite(void* p, size_t n);

inline constexpr size_t kPrefaultMinBytes = size_t{1} << 20;

}  // namespace dlp
