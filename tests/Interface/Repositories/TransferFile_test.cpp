#include "Interface/Repositories/TransferFile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ReadFile;
using test::ScratchDir;

struct Call {
    std::string orderNo;
    int status;
    std::string message;
    bool operator==(const Call&) const = default;
};

// A callback that fails the first `failures` attempts and records every call.
struct RecordingClient {
    int failures = 0;
    std::vector<Call> calls;
    CopyResultCallback fn() {
        return [this](const std::string& o, int s, const std::string& m) -> Status {
            calls.push_back({o, s, m});
            if (static_cast<int>(calls.size()) <= failures) return Fail("The name is not activatable");
            return {};
        };
    }
};

struct Copy : ::testing::Test {
    ScratchDir tmp;
    std::string dest;
    UniqueFd dir;
    void SetUp() override {
        dest = tmp.Dir("usb");
        dir = UniqueFd(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(dir);
    }
};

TEST_F(Copy, CopiesContentAndOverwrites) {
    std::string content(5 * 1024 * 1024 + 7, '\0');
    std::mt19937 rng(7);
    for (auto& c : content) c = static_cast<char>(rng());
    auto src = tmp.File("src/report.bin", content, 0600);
    tmp.File("usb/report.bin", std::string(6 * 1024 * 1024, 'x'));  // longer: must be truncated

    auto out = copyFile(src, dest, dir.get());
    ASSERT_TRUE(out.status) << out.status.error().message;
    EXPECT_TRUE(out.targetTouched);
    EXPECT_EQ(ReadFile(dest + "/report.bin"), content);

    // A new target is created 0666 under the umask.
    ::unlink((dest + "/report.bin").c_str());
    mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(copyFile(src, dest, dir.get()).status);
    struct stat st {};
    ASSERT_EQ(::stat((dest + "/report.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(Copy, CopiesFromAnotherFileSystem) {
    // procfs gives no kernel copy to a regular file on /tmp's file system; the fallback copies.
    auto out = copyFile("/proc/self/../version", dest, dir.get());
    ASSERT_TRUE(out.status) << out.status.error().message;
    EXPECT_EQ(ReadFile(dest + "/version"), ReadFile("/proc/version"));
}

TEST_F(Copy, RefusesLinksAndSpecialFilesAtTheTarget) {
    auto src = tmp.File("src/a.txt", "secret data");
    auto victim = tmp.File("victim", "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), (dest + "/a.txt").c_str()), 0);
    auto link = copyFile(src, dest, dir.get());
    ASSERT_FALSE(link.status);
    EXPECT_FALSE(link.targetTouched);
    EXPECT_EQ(link.status.error().code, ELOOP);
    EXPECT_EQ(ReadFile(victim), "keep me");

    auto src2 = tmp.File("src/p", "data");
    ASSERT_EQ(::mkfifo((dest + "/p").c_str(), 0600), 0);
    auto fifo = copyFile(src2, dest, dir.get());  // must neither block nor write
    ASSERT_FALSE(fifo.status);
    EXPECT_FALSE(fifo.targetTouched);
    EXPECT_EQ(fifo.status.error().message, "open " + dest + "/p: not a regular file");
}

TEST_F(Copy, OpenFailuresLeaveTheTargetUntouched) {
    auto missing = copyFile(tmp / "src/none", dest, dir.get());
    ASSERT_FALSE(missing.status);
    EXPECT_FALSE(missing.targetTouched);
    EXPECT_EQ(missing.status.error().message,
              "open " + (tmp / "src/none") + ": no such file or directory");

    auto emptyName = copyFile(tmp.Dir("src") + "/", dest, dir.get());
    ASSERT_FALSE(emptyName.status);
    EXPECT_FALSE(emptyName.targetTouched);
}

TEST_F(Copy, CallbackSuccessKeepsTheCopy) {
    auto src = tmp.File("src/a.txt", "abc");
    for (int failures : {0, 4}) {
        RecordingClient client{failures, {}};
        goTrans("ORD-1", src, "hash", dest, 1, UniqueFd(::dup(dir.get())), client.fn());
        EXPECT_EQ(client.calls, std::vector<Call>(failures + 1, Call{"ORD-1", 1, "sucess"}));
        EXPECT_EQ(ReadFile(dest + "/a.txt"), "abc");
    }
}

TEST_F(Copy, FiveFailedCallbacksTakeTheCopyBack) {
    auto src = tmp.File("src/a.txt", "abc");
    RecordingClient client{99, {}};
    goTrans("ORD-2", src, "hash", dest, 1, UniqueFd(::dup(dir.get())), client.fn());
    EXPECT_EQ(client.calls, std::vector<Call>(5, Call{"ORD-2", 1, "sucess"}));
    EXPECT_FALSE(std::filesystem::exists(dest + "/a.txt"));
}

TEST_F(Copy, FailedCopyIsReportedAndForeignFilesStay) {
    // The source vanished: status 0 with the open error; a file of that name that this task
    // never touched is not removed.
    auto existing = tmp.File("usb/gone.txt", "someone else's");
    RecordingClient client{99, {}};
    goTrans("ORD-3", tmp / "src/gone.txt", "hash", dest, 1, UniqueFd(::dup(dir.get())), client.fn());
    ASSERT_EQ(client.calls.size(), 5u);
    EXPECT_EQ(client.calls[0],
              (Call{"ORD-3", 0, "open " + (tmp / "src/gone.txt") + ": no such file or directory"}));
    EXPECT_EQ(ReadFile(existing), "someone else's");

    // The removal goes through the handle even when the path of dest has moved meanwhile.
    auto src = tmp.File("src/b.txt", "b");
    std::filesystem::rename(dest, tmp / "moved");
    RecordingClient absent{99, {}};
    goTrans("ORD-4", src, "hash", dest, 1, UniqueFd(::dup(dir.get())), absent.fn());
    EXPECT_EQ(absent.calls.size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(tmp / "moved/b.txt"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "moved/gone.txt"));
}

}  // namespace
}  // namespace dlp
