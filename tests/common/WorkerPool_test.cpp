#include "common/WorkerPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

namespace dlp {
namespace {

TEST(WorkerPool, RunsWhatItQueuesAndRefusesPastItsQueue) {
    std::latch release(1);
    std::atomic<int> ran{0};
    {
        WorkerPool pool(2, 3);
        ASSERT_EQ(pool.Workers(), 2u);
        // Two tasks hold both workers; then three wait; the sixth finds the queue full.
        std::latch started(2);
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(pool.TrySubmit([&] {
                started.count_down();
                release.wait();
                ++ran;
            }));
        started.wait();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool.TrySubmit([&] { ++ran; }));
        EXPECT_FALSE(pool.TrySubmit([&] { ++ran; }));
        release.count_down();
    }  // the destructor runs what was queued, then joins
    EXPECT_EQ(ran.load(), 5);

    // A task that throws is dropped; the worker goes on.
    WorkerPool pool(1, 4);
    std::promise<void> done;
    ASSERT_TRUE(pool.TrySubmit([] { throw std::runtime_error("dropped"); }));
    ASSERT_TRUE(pool.TrySubmit([&] { done.set_value(); }));
    done.get_future().wait();
}

TEST(WorkerPool, WithoutThreadsNothingIsAccepted) {
    WorkerPool pool(0, 8);
    EXPECT_FALSE(pool.TrySubmit([] {}));
}

}  // namespace
}  // namespace dlp
