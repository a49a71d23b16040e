#include "doctotext/tasktransfer/TaskQueue.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace dlp::doctotext {
namespace {

TEST(TaskQueue, ARunGetsItsOwnTaskAndStrangersTheOldestUnowned) {
    TaskQueue<std::string> q;
    EXPECT_EQ(q.Capacity(), 0u);
    const auto a = q.AppendPending("a");
    q.Append("open-1");
    const auto c = q.AppendPending("c");
    q.Append("open-2");
    q.Assign(c, 300);
    q.Assign(a, 100);

    EXPECT_EQ(q.TakeFor(300).value(), "c");       // its own, though not the oldest
    EXPECT_EQ(q.TakeFor(999).value(), "open-1");  // a process no run is known as
    EXPECT_EQ(q.TakeFor(999).value(), "open-2");
    auto none = q.TakeFor(999);  // "a" belongs to run 100
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, kQueueEmpty);
    EXPECT_EQ(q.TakeFor(100).value(), "a");
    EXPECT_EQ(q.Length(), 0u);
}

TEST(TaskQueue, AConnectionQuickerThanThePidRecordWaitsForIt) {
    TaskQueue<std::string> q;
    const auto id = q.AppendPending("mine");
    q.Append("someone else's");
    auto taken = std::async(std::launch::async, [&] { return q.TakeFor(4242); });
    q.Assign(id, 4242);
    EXPECT_EQ(taken.get().value(), "mine");
}

TEST(TaskQueue, AReservedTaskIsNobodysUntilItsRunStarts) {
    TaskQueue<std::string> q;
    const auto id = q.AppendReserved("later");
    EXPECT_FALSE(q.TakeFor(5)) << "not a stranger's, and not waited for";
    q.Starting(id);
    auto taken = std::async(std::launch::async, [&] { return q.TakeFor(5); });
    q.Assign(id, 5);
    EXPECT_EQ(taken.get().value(), "later");
}

TEST(TaskQueue, WithdrawnAndTakenTasksAreGoneForGood) {
    TaskQueue<std::string> q;
    const auto id = q.AppendPending("x");
    q.Assign(id, 7);
    EXPECT_EQ(q.Withdraw(id).value(), "x");
    EXPECT_FALSE(q.Withdraw(id));
    EXPECT_FALSE(q.TakeFor(7));
    const auto other = q.Append("y");
    EXPECT_EQ(q.Take(other).value(), "y");
    EXPECT_FALSE(q.Take(other));
}

}  // namespace
}  // namespace dlp::doctotext
