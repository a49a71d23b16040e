#pragma once
// Large buffers that are filled once (a file read whole, the text extracted from it)
// are asked to be backed by huge pages. Filling 100 MiB page by page takes 25,600
// page faults, which on a virtual machine can cost more than the work itself; with
// huge pages it takes 50. Only a hint: where the kernel does not follow it, nothing
// changes.
#include <cstddef>
#include <string>

namespace dlp {

// Advises the whole pages of [data, data + size) when they are many.
void AdviseHugePages(const void* data, size_t size);

// Reserves room for n bytes in s (beside what it holds) and advises it.
void ReserveLarge(std::string& s, size_t n);

}  // namespace dlp
