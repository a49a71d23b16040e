// The pool of extraction workers on the real worker program: verdicts come back, a
// file past its deadline or a worker killed during a file is "not checked whole" with
// the reason, and a fresh worker takes the next file.
#include "isolation/ExtractWorkers.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "common/FileIO.hpp"
#include "isolation/Sandbox.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/PdfMaker.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::isolation {
namespace {

using doctotext::KeywordMatcher;
using doctotext::KeywordVerdict;
using doctotext::Unread;
namespace dt = doctotext::testing;

// DLP_BINARY_DIR has to be a string literal supplied by the build, and the worker program must
// already have been built there before these tests run.
const std::string kWorker = std::string(DLP_BINARY_DIR) + "/dlp-extract-worker";

class Workers : public testing::Test {
  protected:
    // Opens the file in the test process and hands the pool a bare descriptor number. The local
    // `fd` keeps ownership, so the number is valid only until pool.Check returns. A failed open is
    // recorded by EXPECT_TRUE and passes -1 on, because the ASSERT macros cannot be used in a
    // function that returns a value.
    CheckedFile Check(ExtractWorkers& pool, const std::string& path,
                      const std::shared_ptr<const KeywordMatcher>& matcher, uid_t caller = 0) {
        auto fd = OpenRegularFile(path);
        EXPECT_TRUE(fd) << path;
        FileToCheck f;
        f.fd = fd ? fd->get() : -1;
        f.name = path;
        f.size = static_cast<int64_t>(std::filesystem::file_size(path));
        f.matcher = matcher;
        f.caller = caller;
        return pool.Check(f);
    }
    std::shared_ptr<const KeywordMatcher> Keywords(std::vector<std::string> k) {
        return std::make_shared<const KeywordMatcher>(std::move(k));
    }

    // GoogleTest builds a new fixture for each test and destroys it after the body, so these files
    // outlast the pool declared inside the test.
    test::ScratchDir dir_;
};

TEST_F(Workers, VerdictsComeBackFromTheWorker) {
    ExtractWorkers pool(kWorker, WorkerSettings{.workers = 2});
    const auto secret = Keywords({"机密", "SECRET"});
    struct Case {
        const char* name;
        std::string content;
        KeywordVerdict::Kind kind;
        std::string keyword, where, reasons;
    };
    // `where` is the path of the member inside the archive, and `reasons` is compared as a prefix,
    // so further text after it does not fail the row.
    const Case cases[] = {
        {"hit.txt", "公开的机密内容\n", KeywordVerdict::Kind::Hit, "机密", "", ""},
        {"clean.txt", "nothing here\n", KeywordVerdict::Kind::Clean, "", "", ""},
        {"member.zip", dt::MakeArchive(dt::Writer::Zip, {{"in/a.txt", "a SECRET\n"}}),
         KeywordVerdict::Kind::Hit, "SECRET", "in/a.txt", ""},
        {"locked.zip", dt::MakeArchive(dt::Writer::EncryptedZip, {{"s.txt", "机密\n"}}),
         KeywordVerdict::Kind::NotCheckedWhole, "", "", "encrypted (s.txt)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckedFile r = Check(pool, dir_.File(c.name, c.content), secret);
        EXPECT_EQ(r.verdict.kind, c.kind) << r.verdict.Describe();
        EXPECT_EQ(r.verdict.keyword, c.keyword);
        EXPECT_EQ(r.verdict.where, c.where);
        EXPECT_TRUE(r.verdict.UnreadReasons().starts_with(c.reasons)) << r.verdict.UnreadReasons();
        EXPECT_FALSE(r.verdict.mimeType.empty());
    }
    // The start of the text comes back for the log; a new keyword list reaches the worker.
    const std::string hit = dir_.File("again.txt", "公开的机密内容\n");
    EXPECT_EQ(Check(pool, hit, secret).contentStart, "公开的机密内容\n");
    EXPECT_EQ(Check(pool, hit, Keywords({"公开"})).verdict.keyword, "公开");
    // The text holds both 机密 and 公开, so either earlier list would still hit here. Clean therefore
    // shows that a new list replaces the old one instead of adding to it.
    EXPECT_EQ(Check(pool, hit, Keywords({"absent"})).verdict.kind, KeywordVerdict::Kind::Clean);
    // Seven checks have run by now, four from the table and three on again.txt. Without Prestart
    // and with no two checks overlapping, the second permitted worker is never needed.
    EXPECT_EQ(pool.Started(), 1u) << "one worker served every file, one after another";
}

TEST_F(Workers, AFileRunsPastItsDeadline) {
    ExtractWorkers pool(kWorker, WorkerSettings{.workers = 1, .deadline = std::chrono::seconds(1)});
    // Without this there would be no worker yet, and so no earlier pid to compare with the
    // successor's.
    pool.Prestart();
    const std::vector<pid_t> before = pool.Pids();
    ASSERT_EQ(before.size(), 1u);
    const CheckedFile r =
        Check(pool, dir_.File("bomb.pdf", dt::XObjectBombPdf()), Keywords({"机密"}));
    EXPECT_EQ(r.verdict.kind, KeywordVerdict::Kind::NotCheckedWhole);
    ASSERT_FALSE(r.verdict.unread.empty());
    EXPECT_EQ(r.verdict.unread[0].reason, Unread::TimedOut) << r.verdict.UnreadReasons();
    // The worker that ran over was replaced, and its successor reads the next file.
    const std::vector<pid_t> after = pool.Pids();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after, before);
    // Signal 0 delivers nothing and only tests whether the pid exists. A zombie still counts as
    // existing, so -1 also requires that the dead worker has been reaped.
    EXPECT_EQ(::kill(before[0], 0), -1) << "the old worker is gone";
    EXPECT_EQ(Check(pool, dir_.File("hit.txt", "机密\n"), Keywords({"机密"})).verdict.kind,
              KeywordVerdict::Kind::Hit);
}

TEST_F(Workers, AWorkerKilledDuringAFileIsReplaced) {
    ExtractWorkers pool(kWorker, WorkerSettings{.workers = 1});
    pool.Prestart();
    const std::string bomb = dir_.File("bomb.pdf", dt::XObjectBombPdf());
    // The kill has to land while the worker holds the file, and a fixed sleep could miss that
    // moment. The watch is in place before the check starts, so the first read cannot slip by
    // unnoticed; the bomb PDF then keeps the worker busy long enough to be killed.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, bomb.c_str(), IN_ACCESS), 0);
    // The lambda borrows `pool` and `bomb`. A future from std::async waits in its destructor, and
    // `pending` is declared after both, so an ASSERT that returns early still joins the thread
    // before they are destroyed.
    auto pending =
        std::async(std::launch::async, [&] { return Check(pool, bomb, Keywords({"x"})); });
    char events[4096];
    ASSERT_GT(::read(watch, events, sizeof events), 0);  // the worker reads the file
    ::close(watch);
    // Check is still running on the other thread here, so Pids must be callable at the same time.
    const std::vector<pid_t> pids = pool.Pids();
    ASSERT_EQ(pids.size(), 1u);
    ASSERT_EQ(::kill(pids[0], SIGKILL), 0);
    const CheckedFile r = pending.get();
    ASSERT_FALSE(r.verdict.unread.empty());
    EXPECT_EQ(r.verdict.unread[0].reason, Unread::Crashed);
    EXPECT_NE(r.verdict.UnreadReasons().find("signal 9"), std::string::npos)
        << r.verdict.UnreadReasons();
    ASSERT_EQ(pool.Pids().size(), 1u) << "the pool is refilled";
    EXPECT_NE(pool.Pids(), pids);
    EXPECT_EQ(Check(pool, dir_.File("hit.txt", "机密\n"), Keywords({"机密"})).verdict.kind,
              KeywordVerdict::Kind::Hit);
}

// A file that needs more memory than a worker may have: "out of memory", and a fresh
// worker reads the next file.
TEST_F(Workers, AFileThatNeedsMoreMemoryThanTheWorkerHas) {
    // Sanitizers reserve huge ranges of address space for their own bookkeeping, so such a limit
    // cannot be used with them.
    if (!AddressSpaceLimitApplies()) GTEST_SKIP() << "a sanitizer build limits no address space";
    // 512 << 20 is 536,870,912 bytes, or 512 MiB: the 200 MiB input alone would fit, but not
    // together with what is built from it.
    ExtractWorkers pool(kWorker, WorkerSettings{.workers = 1, .addressSpace = uint64_t{512} << 20});
    // 200 MiB of HTML is held whole and its text made beside it.
    std::string html;
    html.reserve(200 << 20);
    while (html.size() < (200u << 20)) html += "<p>a paragraph of words</p>\n";
    const CheckedFile r = Check(pool, dir_.File("big.html", html), Keywords({"机密"}));
    // clear() alone keeps the capacity, so shrink_to_fit() is what asks for the test's own 200 MiB
    // to be given back before the next check.
    html.clear();
    html.shrink_to_fit();
    ASSERT_FALSE(r.verdict.unread.empty()) << r.verdict.Describe();
    EXPECT_EQ(r.verdict.unread[0].reason, Unread::OutOfMemory) << r.verdict.UnreadReasons();
    EXPECT_EQ(Check(pool, dir_.File("hit.txt", "机密\n"), Keywords({"机密"})).verdict.kind,
              KeywordVerdict::Kind::Hit);
}

// A worker ends with the process that started it: its socket closes.
TEST_F(Workers, AWorkerEndsWithItsParent) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t parent = ::fork();
    if (parent == 0) {
        ::close(fds[0]);
        ExtractWorkers pool(kWorker, WorkerSettings{.workers = 1});
        pool.Prestart();
        const auto pids = pool.Pids();
        // -1 tells the test that no worker started, and ASSERT_GT below turns it into a failure.
        const pid_t worker = pids.empty() ? -1 : pids[0];
        [[maybe_unused]] ssize_t n = ::write(fds[1], &worker, sizeof worker);
        ::_exit(0);  // without the pool's destructor, which would kill the worker itself
    }
    ::close(fds[1]);
    pid_t worker = -1;
    ASSERT_EQ(::read(fds[0], &worker, sizeof worker), static_cast<ssize_t>(sizeof worker));
    ::close(fds[0]);
    ASSERT_GT(worker, 0);
    // The worker is a grandchild, so waitpid cannot wait for it. A pidfd works for a process that
    // is not a child and stays bound to this one even if its pid is reused later.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, worker, 0));
    ::waitpid(parent, nullptr, 0);
    if (pidfd < 0) {
        EXPECT_EQ(errno, ESRCH) << "the worker is gone already";
        return;
    }
    pollfd p{pidfd, POLLIN, 0};
    // A pidfd becomes readable when its process ends. poll returns 1 then, or 0 once 30,000 ms
    // have passed.
    EXPECT_EQ(::poll(&p, 1, 30000), 1) << "the worker outlived its parent";
    ::close(pidfd);
}

// A worker reads one caller's files only: another caller's file gets a fresh worker.
TEST_F(Workers, AWorkerServesOneCaller) {
    // With a single slot, a second caller can be served only by replacing the worker, which shows
    // up as a changed pid.
    ExtractWorkers pool(kWorker, WorkerSettings{.workers = 1});
    const std::string file = dir_.File("a.txt", "机密\n");
    // File and matcher stay the same in all three checks, so the change from 1000 to 1001 is the
    // only thing that can account for the new worker.
    const auto k = Keywords({"机密"});
    EXPECT_EQ(Check(pool, file, k, 1000).verdict.kind, KeywordVerdict::Kind::Hit);
    const auto first = pool.Pids();
    EXPECT_EQ(Check(pool, file, k, 1000).verdict.kind, KeywordVerdict::Kind::Hit);
    EXPECT_EQ(pool.Pids(), first) << "the same caller's next file, the same worker";
    EXPECT_EQ(Check(pool, file, k, 1001).verdict.kind, KeywordVerdict::Kind::Hit);
    EXPECT_NE(pool.Pids(), first) << "another caller's file, another worker";
}

TEST_F(Workers, WithoutTheProgramNoFileIsRead) {
    // Nothing creates this path in the new scratch folder. The failed start has to come back as an
    // ordinary verdict with its reason, so a file that was never read is not reported as Clean.
    ExtractWorkers pool(dir_ / "no-such-worker", WorkerSettings{.workers = 1});
    const CheckedFile r = Check(pool, dir_.File("hit.txt", "机密\n"), Keywords({"机密"}));
    EXPECT_EQ(r.verdict.kind, KeywordVerdict::Kind::NotCheckedWhole);
    EXPECT_NE(r.verdict.UnreadReasons().find("could not start"), std::string::npos)
        << r.verdict.UnreadReasons();
}

}  // namespace
}  // namespace dlp::isolation
