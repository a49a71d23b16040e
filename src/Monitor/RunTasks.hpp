#pragma once
// The DLP log monitor task, started once by start-up.
#include <thread>

namespace dlp {

// Starts following the kernel module's log on a thread of its own and returns at once.
// The thread is the caller's: letting go of it requests its stop and joins it.
[[nodiscard]] std::jthread RunTasks();

}  // namespace dlp
