#pragma once
// The monitor loop: find the kernel module's log, follow it for a cycle, and when
// a cycle ends (or no log exists) wait with a growing back-off and look again.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "Monitor/AddWatch.hpp"

namespace dlp {

// Candidate log files, best first.
inline const std::vector<std::string> kLogCandidates = {"/var/log/qz_dlp.log", "/var/log/kern.log",
                                                        "/var/log/syslog"};
inline constexpr int kMonitorTagLength = 6;
inline constexpr int kBackOffDoublingLimit = 30;  // doubling stops once the wait reaches this

struct MonitorOptions {
    std::vector<std::string> candidates = kLogCandidates;
    // Waits the given time; returning false ends the loop (only tests do that).
    std::function<bool(std::chrono::seconds)> sleep;
    // Ends the loop, the cycle or the wait in progress, when a stop is requested.
    std::stop_token stop;
    WatchOptions watch;  // onContent and test hooks of every cycle
};

// The first candidate whose file-status query succeeds, or the empty string.
std::string GetLogFile(const std::vector<std::string>& candidates = kLogCandidates);

// The monitor loop; returns only once a stop is requested (or options.sleep ends it).
void DlpLogMonitor(const MonitorOptions& options = {});

}  // namespace dlp
