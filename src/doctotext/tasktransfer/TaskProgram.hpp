#pragma once
// One run of a helper program for a route (the task-transfer program, the
// `tesseract` command): its standard output as the text, its standard error for
// the failure message, and a deadline past which it is killed.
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

// Runs argv[0] (through PATH unless it holds a "/") with the rest of argv; onStarted
// learns the child's pid before it is waited for. The output is the text only when
// the program ended with status 0. stdinFd: its standard input (borrowed), -1 for
// /dev/null.
TaskProgramRun RunHelperProgram(const std::vector<std::string>& argv,
                                const std::function<void(pid_t)>& onStarted = {}, int stdinFd = -1);

// The same for the task-transfer program, by its absolute path, with args.
TaskProgramRun RunTaskProgram(const std::vector<std::string>& args,
                              const std::function<void(pid_t)>& onStarted = {});

}  // namespace dlp::doctotext
