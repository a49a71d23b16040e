#include "common/UsableCores.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace dlp {
namespace {

// The CPUs the test process may use, in order.
std::vector<int> AllowedCpus() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mask)) cpus.push_back(c);
    return cpus;
}

TEST(UsableCores, FollowsTheAffinityMask) {
    const std::vector<int> allowed = AllowedCpus();
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(UsableCores(), allowed.size());
    // A thread pinned to a part of the mask counts that part alone, as a process
    // started under taskset does.
    for (size_t n : {size_t{1}, size_t{2}}) {
        if (n > allowed.size()) continue;
        SCOPED_TRACE(n);
        unsigned seen = 0;
        int pinned = -1;
        std::thread([&] {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &mask);
            pinned = ::sched_setaffinity(0, sizeof mask, &mask);
            seen = UsableCores();
        }).join();
        ASSERT_EQ(pinned, 0);
        EXPECT_EQ(seen, n);
    }
}

}  // namespace
}  // namespace dlp
