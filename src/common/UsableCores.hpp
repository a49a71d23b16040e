#pragma once
// How many cores this process may run on: the CPUs of the calling thread's affinity
// mask (taskset, a cpuset), not the machine's count. std::thread::hardware_concurrency
// gives the machine's (glibc counts the online CPUs), so a program pinned to 2 of
// 15 cores would start 15 workers that share 2.
namespace dlp {

// The CPUs in the calling thread's affinity mask; the machine's count when the mask
// cannot be read; at least 1. Read on every call (a cheap system call), so a mask
// changed while the process runs is followed.
unsigned UsableCores();

}  // namespace dlp
