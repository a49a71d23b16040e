#include "isolation/WorkerProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/FileIO.hpp"

namespace dlp::isolation {

std::string WorkerEnd::Text() const {
    switch (kind) {
        case Kind::Exited:
            if (OutOfMemory()) return "out of memory";
            return "exit status " + std::to_string(value);
        case Kind::Signaled: {
            const char* name = ::sigdescr_np(value);
            return "signal " + std::to_string(value) + (name ? std::string(" (") + name + ")" : "");
        }
        case Kind::Unknown:
            break;
    }
    return "unknown end";
}

WorkerProcess::WorkerProcess(WorkerProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      pidFd_(std::move(o.pidFd_)),
      channel_(std::move(o.channel_)) {}

WorkerProcess& WorkerProcess::operator=(WorkerProcess&& o) noexcept {
    if (this != &o) {
        Kill();
        pid_ = std::exchange(o.pid_, -1);
        pidFd_ = std::move(o.pidFd_);
        channel_ = std::move(o.channel_);
    }
    return *this;
}

Result<WorkerProcess> WorkerProcess::Start(const std::string& program,
                                           const std::vector<std::string>& args, int out, int err) {
    auto pair = SocketPair();
    if (!pair) return Fail(pair.error());
    auto& [ours, theirs] = *pair;

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&fa, out, STDOUT_FILENO);
    if (err >= 0) posix_spawn_file_actions_adddup2(&fa, err, STDERR_FILENO);
    // dup2 clears close-on-exec on the copy.
    posix_spawn_file_actions_adddup2(&fa, theirs.get(), kWorkerSocketFd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Signals the parent blocks or ignores are not the worker's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string debug;
    std::vector<char*> envp;
    if (const char* d = std::getenv("DEBUG")) {
        debug = std::string("DEBUG=") + d;
        envp.push_back(debug.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return Fail(Error::FromErrno(rc, "start", program));

    WorkerProcess w;
    w.pid_ = pid;
    w.pidFd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    w.channel_ = FrameChannel(std::move(ours));
    return w;
}

WorkerEnd WorkerProcess::Collect(int options) {
    WorkerEnd end;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, options);
    while (r < 0 && errno == EINTR);
    if (r == 0) return end;  // still running (WNOHANG)
    pid_ = -1;
    pidFd_.reset();
    channel_ = FrameChannel();
    if (r < 0) return end;
    if (WIFEXITED(status)) end = {WorkerEnd::Kind::Exited, WEXITSTATUS(status)};
    if (WIFSIGNALED(status)) end = {WorkerEnd::Kind::Signaled, WTERMSIG(status)};
    return end;
}

WorkerEnd WorkerProcess::Kill() {
    if (pid_ <= 0) return {};
    // A process that has ended but is not reaped keeps its pid: the signal cannot
    // reach another process.
    if (pidFd_)
        ::syscall(SYS_pidfd_send_signal, pidFd_.get(), SIGKILL, nullptr, 0);
    else
        ::kill(pid_, SIGKILL);
    return Collect(0);
}

WorkerEnd WorkerProcess::Reap(std::chrono::milliseconds wait) {
    if (pid_ <= 0) return {};
    if (pidFd_) {
        pollfd p{pidFd_.get(), POLLIN, 0};
        int r;
        do r = ::poll(&p, 1, static_cast<int>(wait.count()));
        while (r < 0 && errno == EINTR);
        if (r > 0) return Collect(0);
    } else if (WorkerEnd end = Collect(WNOHANG); end.kind != WorkerEnd::Kind::Unknown) {
        return end;
    }
    return Kill();
}

uint64_t WorkerProcess::ResidentBytes() const {
    if (pid_ <= 0) return 0;
    auto statm = ReadWholeFile("/proc/" + std::to_string(pid_) + "/statm");
    if (!statm) return 0;
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(statm->c_str(), "%llu %llu", &size, &resident) != 2) return 0;
    return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace dlp::isolation
