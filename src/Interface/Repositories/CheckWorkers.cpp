#include "Interface/Repositories/CheckWorkers.hpp"

#include <mutex>

#include "Interface/Logger/GlobalLogger.hpp"

namespace dlp {

isolation::WorkerSettings WorkerSettingsOf(const Settings& settings) {
    isolation::WorkerSettings w;
    w.workers = static_cast<size_t>(settings.workers);
    w.deadline = std::chrono::seconds(settings.deadlineSeconds);
    w.addressSpace = static_cast<uint64_t>(settings.workerMemoryMiB) << 20;
    return w;
}

std::shared_ptr<isolation::ExtractWorkers> CheckWorkers(const Settings& settings) {
    static std::mutex mu;
    static std::shared_ptr<isolation::ExtractWorkers> pool;
    static isolation::WorkerSettings made;
    static const std::string program = isolation::FindWorkerProgram();

    const isolation::WorkerSettings wanted = WorkerSettingsOf(settings);
    std::lock_guard lk(mu);
    if (!pool || made != wanted) {
        if (program.empty()) LogError("extraction worker program not found beside the daemon");
        pool = std::make_shared<isolation::ExtractWorkers>(
            program, wanted, [](std::string_view line) { LogInfo(std::string(line)); });
        made = wanted;
    }
    return pool;
}

}  // namespace dlp
