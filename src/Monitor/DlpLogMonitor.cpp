#include "Monitor/DlpLogMonitor.hpp"

#include <sys/stat.h>

#include <thread>

#include "Interface/Components/Tools.hpp"
#include "Interface/Logger/GlobalLogger.hpp"

namespace dlp {

std::string GetLogFile(const std::vector<std::string>& candidates) {
    for (const auto& path : candidates) {
        struct stat st{};
        if (::stat(path.c_str(), &st) == 0) return path;
    }
    return "";
}

void DlpLogMonitor(const MonitorOptions& options) {
    GlobalLogger::SetSign(GetRandomString(kMonitorTagLength));
    int backOff = 1;
    std::string previousPath;
    std::optional<FileIdentity> previousFile;
    for (;;) {
        std::string path = GetLogFile(options.candidates);
        if (!path.empty()) {
            LogInfo("开始监听日志：" + path);
            WatchOptions watch = options.watch;
            if (path == previousPath) watch.previous = previousFile;
            if (auto followed = addWatch(path, watch)) {
                previousPath = path;
                previousFile = followed;
            }
            backOff = 1;
        }
        LogError("监听失败，等待重新监听");
        if (backOff < kBackOffDoublingLimit) backOff *= 2;
        std::chrono::seconds wait(backOff);
        if (options.sleep) {
            if (!options.sleep(wait)) return;
        } else {
            std::this_thread::sleep_for(wait);
        }
    }
}

}  // namespace dlp
