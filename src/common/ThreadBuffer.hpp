#pragma once
// A buffer for streaming files through a thread: page aligned, one per thread, made on
// its first use and kept for the thread's life, so that a long-lived worker reads file
// after file without an allocation (and fresh page faults) per file. A caller must not
// hold it across a call that may use it as well.
#include <cstddef>
#include <span>

namespace dlp {

// Small enough to stay in the core's cache from the read through the uses of the
// block (a copy reads, hashes and writes each block): a 1 GiB copy with 1 MiB blocks
// took about 1.7 times as long as with these.
inline constexpr size_t kThreadBufferSize = 256 * 1024;

// The calling thread's buffer of kThreadBufferSize bytes.
std::span<char> ThreadBuffer();

}  // namespace dlp
