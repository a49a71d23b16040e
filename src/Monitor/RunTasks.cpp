#include "Monitor/RunTasks.hpp"

#include <thread>

#include "Monitor/DlpLogMonitor.hpp"

namespace dlp {

void RunTasks() {
    std::thread([] { DlpLogMonitor(); }).detach();
}

}  // namespace dlp
