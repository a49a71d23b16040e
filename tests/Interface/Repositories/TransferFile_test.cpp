#include "Interface/Repositories/TransferFile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "Interface/Repositories/CheckFile.hpp"
#include "common/FileHash.hpp"
#include "common/FileIO.hpp"
#include "support/LeaseProbe.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriterWouldWait;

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
            if (static_cast<int>(calls.size()) <= failures)
                return Fail("The name is not activatable");
            return {};
        };
    }
};

// The source as the checks hand it over: open, with its digest as the approved hash.
ApprovedSource Approved(const std::string& path) {
    auto fd = OpenRegularFile(path);
    EXPECT_TRUE(fd) << path;
    if (!fd) return {};
    auto hash = Sha256Of(fd->get(), path);
    EXPECT_TRUE(hash);
    return {std::move(*fd), path, hash ? *hash : "", {}};
}

// The same with the lease the checks take before hashing.
ApprovedSource Leased(const std::string& path) {
    ApprovedSource source = Approved(path);
    auto lease = ReadLease::Take(source.fd.get());
    EXPECT_TRUE(lease) << (lease ? "" : lease.error().message);
    if (lease) source.lease = std::move(*lease);
    return source;
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::string out(n, '\0');
    std::mt19937 rng(seed);
    for (auto& c : out) c = static_cast<char>(rng());
    return out;
}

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

    auto out = copyFile(Approved(src), dest, dir.get());
    ASSERT_TRUE(out.status) << out.status.error().message;
    EXPECT_TRUE(out.targetTouched);
    EXPECT_EQ(ReadFile(dest + "/report.bin"), content);

    // A new target is created 0666 under the umask.
    ::unlink((dest + "/report.bin").c_str());
    mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(copyFile(Approved(src), dest, dir.get()).status);
    struct stat st {};
    ASSERT_EQ(::stat((dest + "/report.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(Copy, CopiesAcrossWritebackWindows) {
    // Two and a half windows: started, waited for, and a tail left to the fsync.
    std::string content(static_cast<size_t>(kWritebackWindow) * 5 / 2 + 3, '\0');
    std::mt19937_64 rng(11);
    for (size_t i = 0; i + 8 <= content.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(content.data() + i, &v, 8);
    }
    auto src = tmp.File("src/big.bin", content);
    auto out = copyFile(Approved(src), dest, dir.get());
    ASSERT_TRUE(out.status) << out.status.error().message;
    EXPECT_TRUE(ReadFile(dest + "/big.bin") == content);
}

TEST_F(Copy, AWriteThatFailsEndsTheCopyWithItsError) {
    // The medium refuses bytes part way (here: a file size limit, so writes past 1 MiB
    // fail with EFBIG): the copy ends with the write's error whichever block it hits,
    // and the reading side stops too.
    const std::string content(8 * 1024 * 1024, 'q');
    auto src = tmp.File("src/large.txt", content);
    const ApprovedSource source = Approved(src);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024 * 1024 + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const CopyOutcome out = copyFile(source, dest, dir.get());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(out.status);
    EXPECT_EQ(out.status.error().message,
              Error::FromErrno(EFBIG, "write", dest + "/large.txt").message);
    EXPECT_EQ(std::filesystem::file_size(dest + "/large.txt"), 1024u * 1024 + 100);
}

TEST_F(Copy, CopiesFromAnotherFileSystem) {
    // procfs gives no kernel copy to a regular file on /tmp's file system; the fallback copies.
    auto out = copyFile(Approved("/proc/self/../version"), dest, dir.get());
    ASSERT_TRUE(out.status) << out.status.error().message;
    EXPECT_EQ(ReadFile(dest + "/version"), ReadFile("/proc/version"));
}

TEST_F(Copy, RefusesLinksAndSpecialFilesAtTheTarget) {
    auto src = tmp.File("src/a.txt", "secret data");
    auto victim = tmp.File("victim", "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), (dest + "/a.txt").c_str()), 0);
    auto link = copyFile(Approved(src), dest, dir.get());
    ASSERT_FALSE(link.status);
    EXPECT_FALSE(link.targetTouched);
    EXPECT_EQ(link.status.error().code, ELOOP);
    EXPECT_EQ(ReadFile(victim), "keep me");

    auto src2 = tmp.File("src/p", "data");
    ASSERT_EQ(::mkfifo((dest + "/p").c_str(), 0600), 0);
    auto fifo = copyFile(Approved(src2), dest, dir.get());  // must neither block nor write
    ASSERT_FALSE(fifo.status);
    EXPECT_FALSE(fifo.targetTouched);
    EXPECT_EQ(fifo.status.error().message, "open " + dest + "/p: not a regular file");
}

TEST_F(Copy, SourcesThatAreNoRegularFilesAreRefusedAtOpen) {
    auto missing = OpenRegularFile(tmp / "src/none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "open " + (tmp / "src/none") + ": no such file or directory");

    // A FIFO neither blocks the open nor is read; a directory is refused as well.
    const std::string fifo = tmp / "src/fifo";
    tmp.Dir("src");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, tmp.Dir("src/d")}) {
        auto r = OpenRegularFile(path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "open " + path + ": not a regular file");
    }

    auto emptyName = copyFile(Approved(tmp.File("src/x", "x")), dest, dir.get());
    ASSERT_TRUE(emptyName.status);
    ApprovedSource noName = Approved(tmp / "src/x");
    noName.path = tmp.Dir("src") + "/";
    auto refused = copyFile(noName, dest, dir.get());
    ASSERT_FALSE(refused.status);
    EXPECT_FALSE(refused.targetTouched);
}

TEST_F(Copy, CopiesTheApprovedBytesWhateverHappensToThePath) {
    // Deleted, or replaced by another file or by a link to another file after the
    // check: the bytes copied are those of the descriptor the check hashed.
    for (const char* change : {"delete", "replace", "symlink"}) {
        SCOPED_TRACE(change);
        const std::string path = tmp.File("src/a.txt", "approved bytes");
        ApprovedSource source = Approved(path);
        auto other = tmp.File("other", "other bytes");
        ::unlink(path.c_str());
        if (std::string(change) == "replace") tmp.File("src/a.txt", "swapped bytes");
        if (std::string(change) == "symlink") {
            ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
        }
        auto out = copyFile(source, dest, dir.get());
        ASSERT_TRUE(out.status) << out.status.error().message;
        EXPECT_EQ(ReadFile(dest + "/a.txt"), "approved bytes");
        ::unlink(path.c_str());
    }
}

TEST_F(Copy, BytesChangedInPlaceAfterTheCheckAreNotLeftOnTheMedium) {
    // The same file rewritten between the check and the copy: the copy's own digest
    // differs from the approved one, the target is removed and the failure reported.
    const std::string path = tmp.File("src/a.txt", "approved bytes");
    ApprovedSource source = Approved(path);
    tmp.File("src/a.txt", "changed bytes!");  // rewrites the same inode
    auto out = copyFile(source, dest, dir.get());
    ASSERT_FALSE(out.status);
    EXPECT_EQ(out.status.error().message, "文件被篡改，哈希不一致");
    EXPECT_FALSE(out.targetTouched);
    EXPECT_FALSE(std::filesystem::exists(dest + "/a.txt"));

    RecordingClient client{0, {}};
    goTrans("ORD-5", source, dest, 1, UniqueFd(::dup(dir.get())), client.fn());
    EXPECT_EQ(client.calls, (std::vector<Call>{{"ORD-5", 0, "文件被篡改，哈希不一致"}}));
    EXPECT_FALSE(std::filesystem::exists(dest + "/a.txt"));
}

TEST_F(Copy, CallbackSuccessKeepsTheCopy) {
    auto src = tmp.File("src/a.txt", "abc");
    for (int failures : {0, 4}) {
        RecordingClient client{failures, {}};
        goTrans("ORD-1", Approved(src), dest, 1, UniqueFd(::dup(dir.get())), client.fn());
        EXPECT_EQ(client.calls, std::vector<Call>(failures + 1, Call{"ORD-1", 1, "sucess"}));
        EXPECT_EQ(ReadFile(dest + "/a.txt"), "abc");
    }
}

TEST_F(Copy, FiveFailedCallbacksTakeTheCopyBack) {
    auto src = tmp.File("src/a.txt", "abc");
    RecordingClient client{99, {}};
    goTrans("ORD-2", Approved(src), dest, 1, UniqueFd(::dup(dir.get())), client.fn());
    EXPECT_EQ(client.calls, std::vector<Call>(5, Call{"ORD-2", 1, "sucess"}));
    EXPECT_FALSE(std::filesystem::exists(dest + "/a.txt"));
}

TEST_F(Copy, FailedCopyIsReportedAndForeignFilesStay) {
    // The target cannot be opened (a directory holds its name): status 0 with the open
    // error; the directory, which this task never touched, is not removed.
    tmp.Dir("usb/taken.txt");
    RecordingClient client{99, {}};
    goTrans("ORD-3", Approved(tmp.File("src/taken.txt", "t")), dest, 1, UniqueFd(::dup(dir.get())),
            client.fn());
    ASSERT_EQ(client.calls.size(), 5u);
    EXPECT_EQ(client.calls[0].status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dest + "/taken.txt"));

    // The removal goes through the handle even when the path of dest has moved meanwhile.
    auto src = tmp.File("src/b.txt", "b");
    std::filesystem::rename(dest, tmp / "moved");
    RecordingClient absent{99, {}};
    goTrans("ORD-4", Approved(src), dest, 1, UniqueFd(::dup(dir.get())), absent.fn());
    EXPECT_EQ(absent.calls.size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(tmp / "moved/b.txt"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "moved/taken.txt"));
}

TEST_F(Copy, UnderALeaseTheCopyReadsOnceAndDoesNotHashAgain) {
    const std::string content = RandomBytes(3 * 1024 * 1024 + 5, 3);
    const std::string src = tmp.File("src/a.bin", content);
    const ApprovedSource source = Leased(src);
    ASSERT_TRUE(source.lease.Holds());

    const uint64_t hashedBefore = HashedBytesForTests();
    const CopyOutcome out = copyFile(source, dest, dir.get());
    ASSERT_TRUE(out.status) << out.status.error().message;
    EXPECT_FALSE(out.hashed);
    EXPECT_EQ(HashedBytesForTests() - hashedBefore, 0u);
    EXPECT_TRUE(ReadFile(dest + "/a.bin") == content);
    // Given up when the copy ended, though the source is still open.
    EXPECT_FALSE(WriterWouldWait(src));
}

TEST_F(Copy, AWriterArrivingMidCopyBreaksTheLeaseAndTheCopyHashesFromTheStart) {
    // The writer opens the source at the copy's first read and is held until the copy
    // sees the break and gives the lease up; the copy then starts again, hashing. What
    // the writer does after its open races with that second pass: the copy ends with
    // either the approved bytes or the mismatch, never with other bytes.
    struct Case {
        const char* name;
        int flags;
        std::string_view overwrite;  // written at offset 0 once open
        bool mayMismatch;
    } cases[] = {
        {"opens and writes nothing", O_WRONLY, "", false},
        {"overwrites the start in place", O_WRONLY, "CHANGED", true},
        {"truncates at its open", O_WRONLY | O_TRUNC, "new", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = RandomBytes(4 * 1024 * 1024, 5);
        const std::string src = tmp.File("src/b.bin", content);
        ::unlink((dest + "/b.bin").c_str());
        const ApprovedSource source = Leased(src);

        std::thread writer;
        std::atomic<bool> opened{false};
        SetLeasedReadHookForTests([&] {
            writer = std::thread([&] {
                UniqueFd w(::open(src.c_str(), c.flags | O_CLOEXEC));
                opened = static_cast<bool>(w);
                if (w && !c.overwrite.empty()) {
                    EXPECT_EQ(::pwrite(w.get(), c.overwrite.data(), c.overwrite.size(), 0),
                              static_cast<ssize_t>(c.overwrite.size()));
                }
            });
            while (source.lease.Holds()) std::this_thread::yield();  // the break has begun
        });
        const CopyOutcome out = copyFile(source, dest, dir.get());
        SetLeasedReadHookForTests({});
        // No lease is left to hold the writer past the copy.
        EXPECT_FALSE(WriterWouldWait(src));
        writer.join();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(out.hashed);
        if (out.status) {
            EXPECT_TRUE(ReadFile(dest + "/b.bin") == content);
        } else {
            EXPECT_TRUE(c.mayMismatch);
            EXPECT_EQ(out.status.error().message, "文件被篡改，哈希不一致");
            EXPECT_FALSE(std::filesystem::exists(dest + "/b.bin"));
        }
    }
}

TEST_F(Copy, ALeaseBrokenBeforeTheCopyMakesItHash) {
    // Broken while the copy waited in the queue (here: a writer that gave up at once).
    const std::string content = RandomBytes(300 * 1024, 9);
    const std::string src = tmp.File("src/c.bin", content);
    const ApprovedSource source = Leased(src);
    ASSERT_TRUE(WriterWouldWait(src));
    const uint64_t hashedBefore = HashedBytesForTests();
    const CopyOutcome out = copyFile(source, dest, dir.get());
    ASSERT_TRUE(out.status) << out.status.error().message;
    EXPECT_TRUE(out.hashed);
    EXPECT_EQ(HashedBytesForTests() - hashedBefore, content.size());
    EXPECT_TRUE(ReadFile(dest + "/c.bin") == content);
    EXPECT_FALSE(WriterWouldWait(src));
}

}  // namespace
}  // namespace dlp
