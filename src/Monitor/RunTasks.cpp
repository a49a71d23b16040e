/*
 * Runs the log monitor on its own thread, passing it the jthread's stop token through its options.
 */
#include "Monitor/RunTasks.hpp"

#include "Monitor/DlpLogMonitor.hpp"

namespace dlp {

std::jthread RunTasks() {
    return std::jthread([](std::stop_token stop) {
        MonitorOptions options;
        options.stop = std::move(stop);
        DlpLogMonitor(options);
    });
}

}  // namespace dlp
