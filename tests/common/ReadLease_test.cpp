#include "common/ReadLease.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "common/UniqueFd.hpp"
#include "support/LeaseProbe.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ScratchDir;
using test::WriterWouldWait;

UniqueFd OpenRead(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

TEST(ReadLease, AWriterOrATruncationBreaksItAndWaitsForTheRelease) {
    // The breaker runs on a thread of its own and is held in the kernel until the lease
    // is given up; the break's signal reaches this process and must not end it.
    struct Case {
        const char* name;
        std::function<int(const std::string&)> breaker;  // 0 when it got through
        std::string after;                               // the file's content then
    } cases[] = {
        {"open for writing",
         [](const std::string& p) {
             UniqueFd w(::open(p.c_str(), O_WRONLY | O_CLOEXEC));
             return w && ::pwrite(w.get(), "X", 1, 0) == 1 ? 0 : -1;
         },
         "Xpproved"},
        {"open for reading and writing, truncating",
         [](const std::string& p) {
             UniqueFd w(::open(p.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC));
             return w ? 0 : -1;
         },
         ""},
        {"truncate by path", [](const std::string& p) { return ::truncate(p.c_str(), 3); }, "app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir tmp;
        const std::string path = tmp.File("f", "approved");
        UniqueFd fd = OpenRead(path);
        ASSERT_TRUE(fd);
        auto lease = ReadLease::Take(fd.get());
        ASSERT_TRUE(lease) << lease.error().message;
        EXPECT_TRUE(lease->Holds());

        std::atomic<bool> through{false};
        int rc = -2;
        std::thread breaker([&] {
            rc = c.breaker(path);
            through = true;
        });
        while (lease->Holds()) std::this_thread::yield();  // until the break has begun
        EXPECT_FALSE(through);                             // still held off by the lease
        lease->Release();
        breaker.join();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(test::ReadFile(path), c.after);
    }
}

TEST(ReadLease, RefusedWhileTheFileIsOpenForWriting) {
    ScratchDir tmp;
    const std::string path = tmp.File("f", "data");
    UniqueFd fd = OpenRead(path);
    {
        UniqueFd writer(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(writer);
        auto refused = ReadLease::Take(fd.get());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, EAGAIN);
    }
    // A descriptor open for writing itself never gets one either.
    UniqueFd rw(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    auto own = ReadLease::Take(rw.get());
    ASSERT_FALSE(own);
    rw.reset();
    EXPECT_TRUE(ReadLease::Take(fd.get()));  // no writer left
}

TEST(ReadLease, RefusedWhereAFileMayChangeWithoutALocalOpen) {
    // procfs stands for the file systems whose files change without an open here.
    UniqueFd fd = OpenRead("/proc/version");
    ASSERT_TRUE(fd);
    auto refused = ReadLease::Take(fd.get());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ENOLCK);
}

TEST(ReadLease, GivenUpByReleaseByItsEndAndByAMoveOnto) {
    ScratchDir tmp;
    const std::string a = tmp.File("a", "a"), b = tmp.File("b", "b");
    UniqueFd fa = OpenRead(a), fb = OpenRead(b);

    auto lease = ReadLease::Take(fa.get());
    ASSERT_TRUE(lease);
    EXPECT_TRUE(WriterWouldWait(a));
    EXPECT_FALSE(lease->Holds());  // the probe started a break
    lease->Release();
    EXPECT_FALSE(WriterWouldWait(a));

    {
        auto scoped = ReadLease::Take(fa.get());
        ASSERT_TRUE(scoped);
    }
    EXPECT_FALSE(WriterWouldWait(a));

    auto onA = ReadLease::Take(fa.get());
    auto onB = ReadLease::Take(fb.get());
    ASSERT_TRUE(onA && onB);
    *onA = std::move(*onB);  // gives up the lease on a, keeps b's
    EXPECT_FALSE(WriterWouldWait(a));
    EXPECT_TRUE(onA->Holds());
    EXPECT_FALSE(ReadLease().Holds());
}

}  // namespace
}  // namespace dlp
