#include "Interface/Repositories/SensitiveCheck.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "support/ScopedLogDir.hpp"

namespace dlp {
namespace {

// A file function that holds every file until released and records what it was given.
// A task may still take a file after the check has answered, so the function keeps
// the gate alive.
struct Gate : std::enable_shared_from_this<Gate> {
    std::mutex mu;
    std::condition_variable cv;
    size_t running = 0, maxRunning = 0;
    std::set<std::string> started;
    bool open = false;

    FileFunction Fn(std::string hitPath) {
        return [self = shared_from_this(), this, hitPath](const std::string& path,
                                                          const CancelSignal&) {
            std::unique_lock lk(mu);
            started.insert(path);
            maxRunning = std::max(maxRunning, ++running);
            cv.notify_all();
            cv.wait(lk, [&] { return open; });
            --running;
            cv.notify_all();
            return ProcessResult{path, "text of " + path, path == hitPath ? "word" : "", "", false,
                                 ""};
        };
    }
    bool WaitRunning(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lk(mu);
        return cv.wait_for(lk, timeout, [&] { return running >= n; });
    }
    void Open() {
        std::lock_guard lk(mu);
        open = true;
        cv.notify_all();
    }
    // Once the check has answered, tasks may still be finishing their last file:
    // waits until none runs (none touches the gate after that), then the peak.
    size_t PeakOnceIdle() {
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return running == 0; });
        return maxRunning;
    }
};

std::vector<std::string> names(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("f" + std::to_string(i));
    return v;
}

}  // namespace

TEST(SensitiveCheck, LargeGroupsRunOnBoundedTasks) {
    test::ScopedLogDir logs;
    auto gate = std::make_shared<Gate>();
    auto files = names(300);
    std::optional<ProcessResult> hit;
    std::thread checker([&] { hit = concurrentProcess(files, gate->Fn("f299"), 4); });
    ASSERT_TRUE(gate->WaitRunning(4));
    // While those four are held, no fifth file may start.
    EXPECT_FALSE(gate->WaitRunning(5, std::chrono::milliseconds(300)));
    gate->Open();
    checker.join();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->FilePath, "f299");
    EXPECT_LE(gate->PeakOnceIdle(), 4u);
}

TEST(SensitiveCheck, FirstHitStopsFilesNotYetStarted) {
    test::ScopedLogDir logs;
    std::atomic<int> calls{0};
    auto fn = [&](const std::string& path, const CancelSignal&) {
        ++calls;
        return ProcessResult{path, "", path == "f0" || path == "f1" ? "word" : "", "", false, ""};
    };
    auto hit = concurrentProcess(names(1000), fn, 1);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->FilePath, "f0");
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(logs.Read("info").find("[中断触发] 文件[f0]包含敏感词[word]") != std::string::npos,
              true);

    EXPECT_FALSE(concurrentProcess({}, fn, 4));
    EXPECT_FALSE(concurrentProcess(names(50), [](const std::string& p, const CancelSignal&) {
        return ProcessResult{p, "", "", "", false, ""};
    }));
}

}  // namespace dlp
