#include "isolation/FairShares.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace dlp::isolation {
namespace {

// The slot an acquisition got; a failure instead of a hang when it gets none.
size_t Got(std::future<size_t>& f) {
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "no slot was granted";
        std::abort();  // the waiting thread cannot be joined
    }
    return f.get();
}

// A caller holding its half of the workers lets another caller's file go first; its
// own next file comes after.
TEST(FairShares, ACallerPastItsShareLetsAnotherGoFirst) {
    FairShares shares(2);
    const uid_t flooder = 1000, other = 1001;
    const size_t a = shares.Acquire(flooder);
    const size_t b = shares.Acquire(flooder);  // nobody else waits: past its share is fine
    EXPECT_NE(a, b);

    auto third = std::async(std::launch::async, [&] { return shares.Acquire(flooder); });
    shares.AwaitWaiting(1);
    auto others = std::async(std::launch::async, [&] { return shares.Acquire(other); });
    shares.AwaitWaiting(2);

    shares.Release(a);
    EXPECT_EQ(Got(others), a) << "the other caller came later but is within its share";
    shares.Release(b);
    EXPECT_EQ(Got(third), b);
}

// When every waiting caller is past its share, the first waiter is served: a free
// worker never idles while files wait.
TEST(FairShares, NoSlotIdlesWhileFilesWait) {
    FairShares shares(3);  // a share is one worker
    const size_t a1 = shares.Acquire(1), b1 = shares.Acquire(2), a2 = shares.Acquire(1);
    auto a3 = std::async(std::launch::async, [&] { return shares.Acquire(1); });
    shares.AwaitWaiting(1);
    auto b2 = std::async(std::launch::async, [&] { return shares.Acquire(2); });
    shares.AwaitWaiting(2);
    shares.Release(a1);
    // Both waiters still hold their share; the first to come gets the slot.
    EXPECT_EQ(Got(a3), a1);
    shares.Release(b1);
    EXPECT_EQ(Got(b2), b1);
    shares.Release(a2);
}

// A caller gets back the slot it had last, where that one is free.
TEST(FairShares, ACallerGetsTheSlotItHadLast) {
    FairShares shares(3);
    const size_t a = shares.Acquire(1), b = shares.Acquire(2), c = shares.Acquire(3);
    shares.Release(a);
    shares.Release(b);
    shares.Release(c);
    EXPECT_EQ(shares.Acquire(3), c);
    EXPECT_EQ(shares.Acquire(2), b);
    EXPECT_FALSE(shares.TryAcquire(b, 9)) << "taken";
    EXPECT_TRUE(shares.TryAcquire(a, 9));
}

TEST(FairShares, OneSlotServesEveryoneInTurn) {
    FairShares shares(1);
    const size_t s = shares.Acquire(5);
    auto next = std::async(std::launch::async, [&] { return shares.Acquire(5); });
    shares.AwaitWaiting(1);
    shares.Release(s);
    EXPECT_EQ(Got(next), 0u);
}

}  // namespace
}  // namespace dlp::isolation
