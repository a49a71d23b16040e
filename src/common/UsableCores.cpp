#include "common/UsableCores.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

namespace dlp {
namespace {

// Enough for any machine this runs on; a larger mask is tried when the kernel says
// this one is too small.
constexpr int kFirstMaskCpus = 1024;
constexpr int kMaxMaskCpus = 1 << 16;

unsigned MachineCores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned UsableCores() {
    for (int cpus = kFirstMaskCpus; cpus <= kMaxMaskCpus; cpus *= 2) {
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> mask(
            CPU_ALLOC(cpus), [](cpu_set_t* m) { CPU_FREE(m); });
        if (!mask) break;
        CPU_ZERO_S(size, mask.get());
        if (::sched_getaffinity(0, size, mask.get()) == 0)
            return std::max(1, CPU_COUNT_S(size, mask.get()));
        if (errno != EINVAL) break;
    }
    return MachineCores();
}

}  // namespace dlp
