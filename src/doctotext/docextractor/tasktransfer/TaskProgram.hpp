#pragma once
// One run of the task-transfer program for a route: the program by absolute path,
// its standard output as the text, its standard error for the failure message,
// and a deadline past which it is killed.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp::doctotext {

inline constexpr std::chrono::seconds kTaskProgramDeadline{120};

struct TaskProgramRun {
    std::string out;             // the text, byte for byte
    std::string err;             // its diagnostics
    std::optional<Error> error;  // could not start, failed, or ran past the deadline
};

// Runs the program with args; onStarted learns the child's pid before it is waited for.
TaskProgramRun RunTaskProgram(const std::vector<std::string>& args,
                              const std::function<void(pid_t)>& onStarted = {});

}  // namespace dlp::doctotext
