#include "doctotext/tasktransfer/TaskTransferPaths.hpp"

#include <mutex>

namespace dlp::doctotext {
namespace {

std::mutex mu;

TaskTransferPaths& Paths() {
    static TaskTransferPaths paths;
    return paths;
}

}  // namespace

TaskTransferPaths CurrentTaskTransferPaths() {
    std::lock_guard lk(mu);
    return Paths();
}

void SetTaskTransferPathsForTesting(TaskTransferPaths paths) {
    std::lock_guard lk(mu);
    Paths() = std::move(paths);
}

}  // namespace dlp::doctotext
