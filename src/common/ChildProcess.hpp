#pragma once
// Runs a program as a child process and waits for it: an argument list (never a
// shell), standard input from /dev/null (or a descriptor given), no descriptor of ours passed on
// but the three standard ones, standard output and standard error captured through pipes or sent to
// /dev/null, and a deadline after which the child is killed. The child is reaped on every way out.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp {

// The longest a child may run before it is killed (SIGKILL).
inline constexpr std::chrono::milliseconds kChildDeadline{10000};
// What is kept of each captured stream; the rest is read and dropped, so that the
// child never blocks on a full pipe.
inline constexpr size_t kMaxChildOutput = size_t{16} << 20;

enum class ChildStderr {
    Discard,     // to /dev/null
    Capture,     // into ChildRun::err
    WithStdout,  // wherever standard output goes, interleaved as written
};

struct ChildOptions {
    bool captureStdout = true;  // false: standard output goes to /dev/null
    ChildStderr stderrTo = ChildStderr::Discard;
    std::chrono::milliseconds deadline = kChildDeadline;
    size_t maxOutput = kMaxChildOutput;  // kept of each captured stream
    // The child's standard input (borrowed; the child gets a copy of it); -1: /dev/null.
    int stdinFd = -1;
    // Called with the child's pid once it runs (after exec), before it is waited for:
    // for a caller that must know which process will come back to it.
    std::function<void(pid_t)> onStarted = {};
};

// How a child ended.
struct ChildExit {
    enum class Kind { Exited, Signaled, TimedOut };
    Kind kind = Kind::Exited;
    int64_t value = 0;  // the exit code, the signal number, or the deadline in ms

    bool Success() const { return kind == Kind::Exited && value == 0; }
    // The one text of every caller: "exit status N", "signal: killed" (the signal's
    // description, lower-cased at its first letter), "timeout after N ms".
    std::string Text() const;
};

struct ChildRun {
    std::string out;  // standard output (and standard error, with WithStdout)
    std::string err;  // standard error, with Capture
    ChildExit exit;

    // Success, or the exit's text as the error.
    Status Check() const;
};

// Why no child ran: its pipes could not be made, or the program could not be started
// (`exec: "PROGRAM": reason`, the errno in the error's code).
struct ChildStartError {
    enum class Stage { Pipes, Exec };
    Stage stage;
    Error error;
};

// Runs argv[0] (found through PATH unless it holds a "/") with the rest of argv as its
// arguments, and waits for it to end or for the deadline.
std::expected<ChildRun, ChildStartError> RunChild(const std::vector<std::string>& argv,
                                                  const ChildOptions& options = {});

}  // namespace dlp
