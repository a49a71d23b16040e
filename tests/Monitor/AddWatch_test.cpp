/*
 * Drives addWatch, which follows one log file until it goes away, and DlpLogMonitor, which picks a
 * file, runs such cycles and pauses between them. The code under test usually runs in a thread of
 * its own and reports through callbacks into a Recorder, whose condition variable wakes the test
 * thread. A test that appends text first waits for the watching callback, since text already in
 * the file at that point may count as old. Removing or renaming the file ends a cycle and so lets
 * its thread be joined.
 */
#include "Monitor/AddWatch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Monitor/DlpLogMonitor.hpp"
#include "Monitor/DoneSignal.hpp"
#include "support/ScopedLogDir.hpp"

namespace dlp {
namespace {

using namespace std::chrono_literals;
// An upper limit for failing runs; a wait returns as soon as its condition holds.
constexpr auto kEventWait = 10s;

// Chunks handed on by a cycle and the moments a cycle is ready, waited for as events.
class Recorder {
  public:
    void Chunk(std::string_view c) {
        std::lock_guard lock(mu_);
        // The view is copied because the test reads the chunk after the callback has returned.
        chunks_.emplace_back(c);
        cv_.notify_all();
    }
    void Watching() {
        std::lock_guard lock(mu_);
        ++watching_;
        cv_.notify_all();
    }
    // Counts the cycles since this Recorder was made, so 2 waits for the second cycle. A false
    // result means that the time ran out.
    bool WaitWatching(int n) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, kEventWait, [&] { return watching_ >= n; });
    }
    // Waits until the non-empty chunks joined hold text.
    bool WaitText(std::string_view text) {
        // The search runs over the joined chunks, so a line delivered in two pieces is still
        // found.
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, kEventWait,
                            [&] { return joinedLocked().find(text) != std::string::npos; });
    }
    std::vector<std::string> NonEmpty() {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (const auto& c : chunks_)
            if (!c.empty()) out.push_back(c);
        return out;
    }
    WatchOptions Options() {
        WatchOptions o;
        // Both callbacks capture this, so the Recorder must outlive the watch that uses them.
        o.onContent = [this](std::string_view c) { Chunk(c); };
        o.onWatching = [this] { Watching(); };
        return o;
    }

  private:
    // The caller must hold mu_. Locking it here would deadlock, as WaitText already holds it.
    std::string joinedLocked() const {
        std::string all;
        for (const auto& c : chunks_) all += c;
        return all;
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> chunks_;
    int watching_ = 0;
};

void append(const std::filesystem::path& p, const std::string& text) {
    int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    // A failing ASSERT returns from this helper only: the test is marked as failed, but its body
    // goes on.
    ASSERT_GE(fd, 0);
    // The text goes out in a single write call, on which the tests that expect one chunk per
    // append rely.
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

class LogWatcherTest : public testing::Test {
  protected:
    void SetUp() override {
        // The logger is shared by the whole process, so the former one is kept and put back in
        // TearDown.
        saved_ = GlobalLogger::Get();
        GlobalLogger::Set(Logger{"watch", "", false});
        log_ = logs_.dir() / "qz_dlp.log";
    }
    void TearDown() override { GlobalLogger::Set(saved_); }
    test::ScopedLogDir logs_;
    std::filesystem::path log_;
    Logger saved_;
    Recorder rec_;
};

}  // namespace

TEST(DoneSignal, RaisedTwiceNeverBlocks) {
    DoneSignal done;
    done.Raise();
    done.Raise();
    done.Wait();
    EXPECT_TRUE(done.Raised());
}

TEST_F(LogWatcherTest, GetLogFileTakesTheFirstThatExists) {
    auto a = (logs_.dir() / "a").string(), b = (logs_.dir() / "b").string(),
         c = (logs_.dir() / "c").string();
    EXPECT_EQ(GetLogFile({a, b, c}), "");
    append(c, "");
    EXPECT_EQ(GetLogFile({a, b, c}), c);
    std::filesystem::create_directory(b);  // any kind of object counts
    EXPECT_EQ(GetLogFile({a, b, c}), b);
    append(a, "");  // empty, still preferred
    EXPECT_EQ(GetLogFile({a, b, c}), a);
}

TEST_F(LogWatcherTest, BackOffWithoutAnyLogFile) {
    std::vector<int> waits;
    MonitorOptions opt;
    opt.candidates = {(logs_.dir() / "none1").string(), (logs_.dir() / "none2").string()};
    opt.sleep = [&](std::chrono::seconds s) {
        waits.push_back(static_cast<int>(s.count()));
        // Returning false ends the loop. The seventh call finds seven entries, and 7 < 7 is false,
        // so there are seven waits. They double from 2 to 32 and then stay there, and as this
        // function only records them, no real time passes.
        return waits.size() < 7;
    };
    DlpLogMonitor(opt);
    EXPECT_EQ(waits, (std::vector<int>{2, 4, 8, 16, 32, 32, 32}));
    std::string errors = logs_.Read("error");
    size_t records = 0;
    for (size_t p = errors.find("监听失败，等待重新监听"); p != std::string::npos;
         p = errors.find("监听失败，等待重新监听", p + 1))
        ++records;
    EXPECT_EQ(records, 7u);
    // The monitor's lines carry a tag of its own, not the process-wide sign.
    EXPECT_TRUE(errors.starts_with("[")) << errors;
    // The sign stands between the first "]: " of the log and the next colon.
    const size_t at = errors.find("]: ") + 3;
    const std::string sign = errors.substr(at, errors.find(':', at) - at);
    EXPECT_EQ(sign.size(), 6u) << errors;
    EXPECT_NE(sign, "watch");
}

TEST_F(LogWatcherTest, HandsOnAppendedTextOnly) {
    append(log_, "old line qz_dlp_ko:file_open\n");
    std::thread cycle([&] { addWatch(log_.string(), rec_.Options()); });
    ASSERT_TRUE(rec_.WaitWatching(1));
    append(log_, "first\n");
    ASSERT_TRUE(rec_.WaitText("first\n"));
    append(log_, "second\nthird\n");  // one write, one chunk
    ASSERT_TRUE(rec_.WaitText("third\n"));
    std::filesystem::remove(log_);
    cycle.join();
    EXPECT_EQ(rec_.NonEmpty(), (std::vector<std::string>{"first\n", "second\nthird\n"}));
    EXPECT_NE(logs_.Read("info").find("监听文件被删除"), std::string::npos);
}

TEST_F(LogWatcherTest, CopyTruncateStartsAgainAtZero) {
    append(log_, "a long line that was there before the rotation\n");
    std::thread cycle([&] { addWatch(log_.string(), rec_.Options()); });
    ASSERT_TRUE(rec_.WaitWatching(1));
    append(log_, "before\n");
    ASSERT_TRUE(rec_.WaitText("before\n"));
    // 54 bytes had been written by now and the new text has only 21, so a reader that kept its old
    // position would find nothing there. The text arrives only if reading starts again at 0.
    std::filesystem::resize_file(log_, 0);
    append(log_, "after the truncation\n");
    ASSERT_TRUE(rec_.WaitText("after the truncation\n"));
    std::filesystem::remove(log_);
    cycle.join();
    EXPECT_EQ(rec_.NonEmpty(), (std::vector<std::string>{"before\n", "after the truncation\n"}));
}

TEST_F(LogWatcherTest, MoveAwayEndsTheCycle) {
    append(log_, "x\n");
    std::thread cycle([&] { addWatch(log_.string(), rec_.Options()); });
    ASSERT_TRUE(rec_.WaitWatching(1));
    std::filesystem::rename(log_, logs_.dir() / "qz_dlp.log.1");
    cycle.join();  // ends without the file being deleted
    EXPECT_NE(logs_.Read("info").find("监听文件被删除"), std::string::npos);
}

TEST_F(LogWatcherTest, UnlinkWhileHeldOpenEndsTheCycle) {
    append(log_, "x\n");
    // The open descriptor keeps the file's data alive after the unlink, so the cycle cannot wait
    // for the file itself to vanish; the loss of its name must be enough.
    int writer = ::open(log_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    std::thread cycle([&] { addWatch(log_.string(), rec_.Options()); });
    ASSERT_TRUE(rec_.WaitWatching(1));
    std::filesystem::remove(log_);
    cycle.join();
    ::close(writer);
    EXPECT_NE(logs_.Read("info").find("监听文件被删除"), std::string::npos);
}

TEST_F(LogWatcherTest, CycleFailuresEndTheCycle) {
    // The file cannot be read.
    EXPECT_EQ(addWatch((logs_.dir() / "missing").string(), rec_.Options()), std::nullopt);
    EXPECT_NE(logs_.Read("error").find("读取文件失败, 错误：open "), std::string::npos);

    // The watch cannot be added (the file vanished after the read).
    append(log_, "x\n");
    WatchOptions opt = rec_.Options();
    opt.afterRead = [&] { std::filesystem::remove(log_); };
    // The file was read before the watch failed, and the call returns a value; the failed read
    // above returned nullopt.
    EXPECT_TRUE(addWatch(log_.string(), opt).has_value());
    EXPECT_NE(logs_.Read("error").find("文件监听失败-2, 错误："), std::string::npos)
        << logs_.Read("error");
    EXPECT_EQ(rec_.NonEmpty(), std::vector<std::string>{});
}

// Through the loop: text present at start-up is not handed on; after a move-away
// rotation the new file is followed from its start, so lines written to it
// before its cycle began still arrive.
TEST_F(LogWatcherTest, LoopFollowsTheRotatedFile) {
    append(log_, "present at start-up\n");
    // Filled on the loop's thread through opt.sleep and read here only after the join, so it needs
    // no lock.
    std::vector<int> waits;
    MonitorOptions opt;
    opt.candidates = {log_.string(), (logs_.dir() / "kern.log").string()};
    opt.watch = rec_.Options();
    opt.sleep = [&](std::chrono::seconds s) {
        waits.push_back(static_cast<int>(s.count()));
        if (waits.size() == 1) append(log_, "written after the rotation\n");  // the new file
        return waits.size() < 2;
    };
    std::thread loop([&] { DlpLogMonitor(opt); });
    ASSERT_TRUE(rec_.WaitWatching(1));
    append(log_, "before the rotation\n");
    ASSERT_TRUE(rec_.WaitText("before the rotation\n"));
    std::filesystem::rename(log_, logs_.dir() / "qz_dlp.log.1");
    ASSERT_TRUE(rec_.WaitWatching(2));
    ASSERT_TRUE(rec_.WaitText("written after the rotation\n"));
    append(log_, "later\n");
    ASSERT_TRUE(rec_.WaitText("later\n"));
    std::filesystem::remove(log_);
    loop.join();
    EXPECT_EQ(rec_.NonEmpty(),
              (std::vector<std::string>{"before the rotation\n", "written after the rotation\n",
                                        "later\n"}));
    // The second wait is 2 again and not 4: a cycle that got as far as watching sets the back-off
    // to its start.
    EXPECT_EQ(waits, (std::vector<int>{2, 2}));
    std::string info = logs_.Read("info");
    EXPECT_NE(info.find("开始监听日志：" + log_.string()), std::string::npos) << info;
}

// The monitor's owner can stop it at any point: in a watch cycle or in the back-off
// wait between cycles. Either way the loop returns at once, without waiting out the
// cycle or the wait.
TEST_F(LogWatcherTest, AStopEndsTheLoopInACycleOrInTheWait) {
    const std::string waitLine = "监听失败，等待重新监听";
    for (const bool inCycle : {true, false}) {
        SCOPED_TRACE(inCycle ? "in a cycle" : "in the back-off wait");
        // A new Recorder for each round, so that WaitWatching(1) cannot be satisfied by the round
        // before.
        Recorder rec;
        if (inCycle)
            append(log_, "present\n");
        else
            std::filesystem::remove(log_);
        MonitorOptions opt;
        opt.candidates = {log_.string()};
        opt.watch = rec.Options();
        std::promise<void> ended;
        // The token comes from the jthread, so opt.stop is set inside the thread, before the loop
        // starts. The thread is declared after opt, rec and ended and is therefore destroyed
        // first; its destructor requests a stop and joins, so a failing ASSERT does not leave it
        // using dead objects.
        std::jthread loop([&](std::stop_token stop) {
            opt.stop = stop;
            DlpLogMonitor(opt);
            ended.set_value();
        });
        if (inCycle) {
            ASSERT_TRUE(rec.WaitWatching(1));
        } else {
            // The loop logs this line, then waits 2 s: the line is the event waited for.
            const auto until = std::chrono::steady_clock::now() + kEventWait;
            while (logs_.Read("error").find(waitLine) == std::string::npos) {
                ASSERT_LT(std::chrono::steady_clock::now(), until);
                std::this_thread::sleep_for(5ms);
            }
        }
        const std::string errorsBefore = logs_.Read("error");
        const auto stopped = std::chrono::steady_clock::now();
        loop.request_stop();
        // Waiting on the future has a time limit, which a join would not have.
        ASSERT_EQ(ended.get_future().wait_for(kEventWait), std::future_status::ready);
        // The limit lies below the first pause of 2 s, so a loop that slept its pause out would
        // fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1500ms);
        EXPECT_EQ(logs_.Read("error"),
                  errorsBefore);  // a stopped cycle is no failure to wait after
    }
}

}  // namespace dlp
