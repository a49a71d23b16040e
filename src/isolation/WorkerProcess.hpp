#pragma once
// One extraction worker as its parent sees it: a child process started from the worker
// program with its end of a socket pair as descriptor 3, standard input from /dev/null,
// standard output and error on the descriptors given (the library's debug lines), and
// an environment of DEBUG alone. The parent ends it with SIGKILL and reaps it on every way
// out; a worker never outlives its parent: it ends when its socket closes, which the
// kernel does when the parent ends.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"
#include "isolation/FrameChannel.hpp"

namespace dlp::isolation {

// The exit status a worker ends with when an allocation fails.
inline constexpr int kExitOutOfMemory = 86;
// The descriptor a worker finds its socket on.
inline constexpr int kWorkerSocketFd = 3;

// How a worker ended.
struct WorkerEnd {
    enum class Kind { Exited, Signaled, Unknown };
    Kind kind = Kind::Unknown;
    int value = 0;  // exit status or signal number

    bool OutOfMemory() const { return kind == Kind::Exited && value == kExitOutOfMemory; }
    // "exit status 1", "signal 11 (Segmentation fault)", "out of memory".
    std::string Text() const;
};

class WorkerProcess {
  public:
    WorkerProcess() = default;
    // Starts the program with args (argv[0] is the program), its standard output and
    // error on out and err (-1: the parent's); it has not said it is ready yet.
    static Result<WorkerProcess> Start(const std::string& program,
                                       const std::vector<std::string>& args, int out = -1,
                                       int err = -1);
    WorkerProcess(WorkerProcess&& o) noexcept;
    WorkerProcess& operator=(WorkerProcess&& o) noexcept;
    ~WorkerProcess() { Kill(); }

    pid_t Pid() const { return pid_; }
    FrameChannel& Channel() { return channel_; }
    explicit operator bool() const { return pid_ > 0; }

    // Kills it (SIGKILL) if it still runs, reaps it and says how it ended.
    WorkerEnd Kill();
    // Waits up to `wait` for it to end by itself (its socket said it is going), then
    // kills it; says how it ended.
    WorkerEnd Reap(std::chrono::milliseconds wait);

    // Its resident memory in bytes (0 when it cannot be read).
    uint64_t ResidentBytes() const;

  private:
    WorkerEnd Collect(int options);

    pid_t pid_ = -1;
    UniqueFd pidFd_;
    FrameChannel channel_;
};

}  // namespace dlp::isolation
