/*
 * Checks how ElasticPool limits, starts, retires and shuts down its worker threads. Tasks are held
 * on latches, so a test knows that workers are busy before it looks at the counts, and a Submit
 * expected to block runs on a separate thread. AwaitWaiting then tells when that call is really
 * held inside the pool. Waits end on an event, with a long timeout only as a guard in many of
 * them.
 */
#include "common/ElasticPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

namespace dlp {
namespace {

using namespace std::chrono_literals;

// Long enough never to pass in a healthy run; the waits end on their event.
constexpr auto kEventTimeout = 30s;

// The default idle time of 10 minutes keeps workers from retiring during a test. A failed creation
// is recorded and gives nullptr, so callers must check the pointer before use.
std::unique_ptr<ElasticPool> MakePool(size_t cap, std::chrono::milliseconds idle = 10min) {
    auto pool = ElasticPool::Create(cap, idle);
    EXPECT_TRUE(pool.has_value());
    return pool ? std::move(*pool) : nullptr;
}

// Waits (yielding, without sleeping) until the pool sees n blocked submissions.
bool AwaitWaiting(const ElasticPool& pool, size_t n) {
    const auto end = std::chrono::steady_clock::now() + kEventTimeout;
    while (pool.Waiting() != n)
        if (std::chrono::steady_clock::now() > end)
            return false;
        else
            std::this_thread::yield();
    return true;
}

TEST(ElasticPool, AtMostCapTasksRunAndASubmissionWaitsForASlot) {
    auto pool = MakePool(2);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->Cap(), 2u);
    EXPECT_EQ(pool->Running(), 0u);  // threads start on demand

    std::latch started(2);
    std::latch release(1);
    std::atomic<int> running{0}, most{0};
    const auto blocking = [&] {
        const int now = ++running;
        // Raises most to now unless another task has already stored more. A failed exchange
        // reloads seen, so the comparison is repeated with the fresh value.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        started.count_down();
        release.wait();
        --running;
    };
    ASSERT_TRUE(pool->Submit(blocking));
    ASSERT_TRUE(pool->Submit(blocking));
    // Both tasks are now inside their bodies, so the count of 2 is certain and not a matter of
    // timing.
    started.wait();
    EXPECT_EQ(pool->Running(), 2u);

    std::atomic<bool> thirdRan{false};
    std::promise<void> thirdDone;
    auto third = std::async(std::launch::async, [&] {
        return pool->Submit([&] {
            thirdRan = true;
            thirdDone.set_value();
        });
    });
    ASSERT_TRUE(AwaitWaiting(*pool, 1));
    // The third submission is held inside Submit while both workers are busy.
    EXPECT_EQ(third.wait_for(0s), std::future_status::timeout);
    EXPECT_FALSE(thirdRan);

    // Frees both workers, so that the held Submit can go through.
    release.count_down();
    EXPECT_TRUE(third.get());
    ASSERT_EQ(thirdDone.get_future().wait_for(kEventTimeout), std::future_status::ready);
    EXPECT_EQ(most.load(), 2);
    EXPECT_LE(pool->Running(), 2u);
}

TEST(ElasticPool, IdleWorkersRetireAndNewOnesStartOnDemand) {
    auto pool = MakePool(3, 20ms);
    ASSERT_TRUE(pool);
    std::latch started(3), release(1);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pool->Submit([&] {
            started.count_down();
            release.wait();
        }));
    started.wait();
    EXPECT_EQ(pool->Running(), 3u);
    release.count_down();
    // Waits for idle retirement, which the 20 ms idle time brings about soon after the tasks end.
    EXPECT_TRUE(pool->WaitRunningAtMost(0, kEventTimeout));

    // The retired workers' slots serve again.
    std::promise<void> ran;
    ASSERT_TRUE(pool->Submit([&] { ran.set_value(); }));
    EXPECT_EQ(ran.get_future().wait_for(kEventTimeout), std::future_status::ready);
}

TEST(ElasticPool, AnIdleWorkerTakesTheNextTask) {
    auto pool = MakePool(1);  // never retires within the test
    ASSERT_TRUE(pool);
    std::atomic<int> done{0};
    std::latch all(20);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(pool->Submit([&] {
            ++done;
            all.count_down();
        }));
    all.wait();
    EXPECT_EQ(done.load(), 20);
    // With a cap of 1, one thread has to serve all 20 tasks, and it is still there afterwards
    // because its idle time has not run out.
    EXPECT_EQ(pool->Running(), 1u);
}

TEST(ElasticPool, AThrowingTaskEndsOnlyThatTask) {
    auto pool = MakePool(1);
    ASSERT_TRUE(pool);
    // With a cap of 1, the next task can run only if the exception neither ends the process nor
    // uses up the slot.
    ASSERT_TRUE(pool->Submit([] { throw std::runtime_error("boom"); }));
    std::promise<void> next;
    ASSERT_TRUE(pool->Submit([&] { next.set_value(); }));
    EXPECT_EQ(next.get_future().wait_for(kEventTimeout), std::future_status::ready);
}

TEST(ElasticPool, ReleasedPoolRefusesAndFinishesWhatItAccepted) {
    EXPECT_FALSE(ElasticPool::Create(0));

    auto pool = MakePool(1);
    ASSERT_TRUE(pool);
    std::latch started(1), release(1);
    std::atomic<bool> finished{false};
    ASSERT_TRUE(pool->Submit([&] {
        started.count_down();
        release.wait();
        finished = true;
    }));
    started.wait();
    // A submission waiting for the busy worker fails when the pool is released.
    auto waiting = std::async(std::launch::async, [&] { return pool->Submit([] {}); });
    ASSERT_TRUE(AwaitWaiting(*pool, 1));
    // Release blocks until the accepted task ends, and that task is held by the latch, so calling
    // it on this thread would hang the test.
    auto released = std::async(std::launch::async, [&] { pool->Release(); });
    // Read before the latch is opened: the waiting submission must be refused while the worker is
    // still busy.
    const Status refused = waiting.get();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "pool closed");
    release.count_down();
    released.get();
    EXPECT_TRUE(finished);  // Release waited for the running task
    EXPECT_EQ(pool->Running(), 0u);

    const Status after = pool->Submit([] {});
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, "pool closed");
}

}  // namespace
}  // namespace dlp
