/*
 * Picks the first candidate log that exists, runs addWatch on it until the cycle ends, then waits
 * and starts over. The path and identity of the last followed file are carried between rounds, so
 * a cycle can tell a replaced file from one already read.
 */
#include "Monitor/DlpLogMonitor.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include "Interface/Components/Tools.hpp"
#include "Interface/Logger/GlobalLogger.hpp"

namespace dlp {

std::string GetLogFile(const std::vector<std::string>& candidates) {
    for (const auto& path : candidates) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return path;
    }
    return "";
}

namespace {

// Waits the given time; false when a stop was requested first.
bool waitUnlessStopped(std::chrono::seconds wait, const std::stop_token& stop) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lk(mu);
    // The predicate is constantly false, so a spurious wake-up resumes waiting; only the timeout
    // or a stop ends it.
    cv.wait_for(lk, stop, wait, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

void DlpLogMonitor(const MonitorOptions& options) {
    const LogTag tag(GetRandomString(kMonitorTagLength));
    int backOff = 1;
    std::string previousPath;
    std::optional<FileIdentity> previousFile;
    for (;;) {
        std::string path = GetLogFile(options.candidates);
        if (!path.empty()) {
            LogInfo("开始监听日志：" + path);
            WatchOptions watch = options.watch;
            watch.stop = options.stop;
            if (path == previousPath) watch.previous = previousFile;
            if (auto followed = addWatch(path, watch)) {
                previousPath = path;
                previousFile = followed;
            }
            backOff = 1;
        }
        if (options.stop.stop_requested()) return;
        LogError("监听失败，等待重新监听");
        // Without a log the waits are 2, 4, 8, 16, 32 and then 32 seconds again; a round that
        // found a path restarts at 2.
        if (backOff < kBackOffDoublingLimit) backOff *= 2;
        std::chrono::seconds wait(backOff);
        if (options.sleep ? !options.sleep(wait) : !waitUnlessStopped(wait, options.stop)) return;
    }
}

}  // namespace dlp
