/*
 * Runs StrategyCheck against a scratch directory that an injected mount table presents as a
 * mounted device. The fixture fills a TransferEnv with the table's path, two device lookups and a
 * callback that passes its arguments to a promise. The return value of StrategyCheck tells whether
 * the checks passed; the copy's outcome comes through the callback, so a test waits on the
 * promise's future before it looks at the stick. Failing checks are judged by the returned error
 * and by the stick staying empty.
 */
#include "Interface/Repositories/TransferRepository.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <memory>
#include <random>

#include "Interface/Repositories/CheckFile.hpp"
#include "common/FileHash.hpp"
#include "common/UniqueFd.hpp"
#include "support/LeaseProbe.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ReadFile;
using test::ScratchDir;

// SHA-256 of the three bytes abc, which SetUp writes to home/a.txt, in lower-case hex.
constexpr std::string_view kAbc =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(TransferArgs, CompactJsonInFieldOrder) {
    // The expected text is a raw literal: its \n is the two-character JSON escape, while the
    // argument holds a real newline byte.
    EXPECT_EQ(
        TransferArgsJson("O\"1", "/a\\b", "h", "/m\n", 2),
        R"({"OrderNo":"O\"1","FilePath":"/a\\b","FileHash":"h","Dest":"/m\n","TransferChanel":2})");
}

// A scratch "stick": its directory is the mount point of /dev/sdz1 in an injected table.
struct Strategy : ::testing::Test {
    ScratchDir tmp;
    std::string stick, file;
    TransferEnv env;
    // Shared with the callback, which keeps its own reference, so the promise outlives the fixture
    // if a report comes late.
    std::shared_ptr<std::promise<std::tuple<std::string, int, std::string>>> reported =
        std::make_shared<std::promise<std::tuple<std::string, int, std::string>>>();

    void SetUp() override {
        stick = tmp.Dir("stick");
        file = tmp.File("home/a.txt", "abc");
        table =
            tmp.File("mounts", "/dev/sda1 / ext4 rw 0 0\n/dev/sdz1 " + stick + " vfat rw 0 0\n");
        env.mountsPath = table;
        // /dev/sda1, which holds / in the table, gives false here, so a path outside the stick has
        // no accepted device.
        env.deviceCheck = [](const std::string& d) -> Result<bool> { return d == "/dev/sdz1"; };
        // The scratch stick's file system stands for the device.
        struct stat st {};
        ::stat(stick.c_str(), &st);
        env.deviceNumber = [dev = st.st_dev](const std::string& d) -> Result<dev_t> {
            if (d == "/dev/sdz1") return dev;
            return Fail(d + ": not a block device");
        };
        auto p = reported;
        env.callback = [p](const std::string& o, int s, const std::string& m) -> Status {
            p->set_value({o, s, m});
            return {};
        };
    }
    std::string table;
};

TEST_F(Strategy, PassingChecksStartTheCopy) {
    auto fut = reported->get_future();
    ASSERT_TRUE(StrategyCheck("ORD", file, std::string(kAbc), stick, 1, env));
    // The bounded wait makes a callback that never comes a test failure; get() alone would block
    // for good.
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(fut.get(), std::make_tuple(std::string("ORD"), 1, std::string("sucess")));
    EXPECT_EQ(ReadFile(stick + "/a.txt"), "abc");
}

// Each row spoils one argument and keeps the others valid, so the message names the check that
// stopped it. stick/../home starts with the stick's path as text but leads out of it, and must be
// refused. The last row is the right digest in upper case: the comparison is case-sensitive.
TEST_F(Strategy, FailingChecksStopInOrderAndCopyNothing) {
    tmp.File("home/notdir", "");
    struct Case {
        std::string file, hash, dest;
        int channel;
        std::string error;
    } cases[] = {
        {tmp / "home/none", std::string(kAbc), stick, 1,
         "stat " + (tmp / "home/none") + ": no such file or directory"},
        {file, std::string(kAbc), tmp / "home/notdir", 1, "目标路径不是目录"},
        {file, std::string(kAbc), tmp / "home", 1, (tmp / "home") + " 获取挂载点失败"},
        {file, std::string(kAbc), stick + "/../home", 1, stick + "/../home 获取挂载点失败"},
        {file, std::string(kAbc), stick, 3, "指定外发通道不存在"},
        {file, std::string(kAbc), stick, 2, "设备挂载类型无法识别"},
        {file, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", stick, 1,
         "文件被篡改，哈希不一致"},
    };
    for (const auto& c : cases) {
        auto r = StrategyCheck("ORD", c.file, c.hash, c.dest, c.channel, env);
        ASSERT_FALSE(r) << c.dest;
        EXPECT_EQ(r.error().message, c.error);
    }
    EXPECT_TRUE(std::filesystem::is_empty(stick));
}

TEST_F(Strategy, TheCallHashesTheFileOnceOrTwiceWhenItIsOpenForWriting) {
    // A file nobody writes is hashed by the checks alone (the copy relies on the lease);
    // one held open for writing gets no lease, and the copy hashes it as well. Both
    // copies hold the approved bytes, and no lease is left afterwards.
    std::string content(2 * 1024 * 1024 + 11, '\0');
    std::mt19937 rng(17);
    for (auto& c : content) c = static_cast<char>(rng());
    const std::string big = tmp.File("home/big.bin", content);
    const auto digest = Sha256File(big);
    ASSERT_TRUE(digest.hex);
    for (bool heldOpen : {false, true}) {
        SCOPED_TRACE(heldOpen ? "held open for writing" : "nobody writes");
        ::unlink((stick + "/big.bin").c_str());
        UniqueFd writer;
        if (heldOpen) writer = UniqueFd(::open(big.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(static_cast<bool>(writer), heldOpen);
        // A promise takes one value and gives out one future, so each round needs a new one and a
        // callback bound to it.
        reported = std::make_shared<std::promise<std::tuple<std::string, int, std::string>>>();
        auto p = reported;
        env.callback = [p](const std::string& o, int s, const std::string& m) -> Status {
            p->set_value({o, s, m});
            return {};
        };
        auto fut = reported->get_future();

        // The counter keeps running across calls, so the difference is what counts. It is read
        // after Sha256File above, whose bytes must stay out of it: 2,097,163 are expected with no
        // writer, 4,194,326 with one.
        const uint64_t hashedBefore = HashedBytesForTests();
        ASSERT_TRUE(StrategyCheck("ORD", big, *digest.hex, stick, 1, env));
        ASSERT_EQ(fut.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(fut.get(), std::make_tuple(std::string("ORD"), 1, std::string("sucess")));
        EXPECT_EQ(HashedBytesForTests() - hashedBefore, (heldOpen ? 2 : 1) * content.size());
        EXPECT_TRUE(ReadFile(stick + "/big.bin") == content);
        writer.reset();
        EXPECT_FALSE(test::WriterWouldWait(big));
    }
}

}  // namespace
}  // namespace dlp
