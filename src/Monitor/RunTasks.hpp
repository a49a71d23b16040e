#pragma once
// The DLP log monitor task, started once by start-up.
namespace dlp {

// Starts following the kernel module's log on a task of its own and returns at once.
void RunTasks();

}  // namespace dlp
