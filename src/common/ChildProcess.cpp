#include "common/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>

#include "common/UniqueFd.hpp"

extern char** environ;

namespace dlp {
namespace {

constexpr const char* kDevNull = "/dev/null";

std::unexpected<ChildStartError> startFailed(ChildStartError::Stage stage, Error e) {
    return std::unexpected(ChildStartError{stage, std::move(e)});
}

// posix_spawn's file actions and attributes, owned.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A captured stream: our end of its pipe (reset at its end) and what it gave.
struct Capture {
    UniqueFd fd;
    std::string* into = nullptr;
    size_t max = kMaxChildOutput;
};

// A pipe whose ends both close on exec (the child gets its end through dup2), our
// read end non-blocking.
Result<std::pair<UniqueFd, UniqueFd>> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(Error("pipe: " + ErrnoText(errno), errno));
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
    return std::pair(std::move(readEnd), std::move(writeEnd));
}

// One read from a stream; false when it has nothing more to give now (it would
// block, it ended, or it failed; the last two close it).
bool readOnce(Capture& c) {
    char buf[16384];
    ssize_t n;
    do {
        n = ::read(c.fd.get(), buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        const size_t keep =
            std::min(static_cast<size_t>(n), c.max - std::min(c.max, c.into->size()));
        c.into->append(buf, keep);
        return true;
    }
    if (n == 0 || errno != EAGAIN) c.fd.reset();
    return false;
}

}  // namespace

std::string ChildExit::Text() const {
    switch (kind) {
        case Kind::Exited:
            return "exit status " + std::to_string(value);
        case Kind::Signaled: {
            const char* d = ::sigdescr_np(static_cast<int>(value));
            if (!d) return "signal: " + std::to_string(value);
            std::string text = d;
            if (!text.empty())
                text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
            return "signal: " + text;
        }
        case Kind::TimedOut:
            return "timeout after " + std::to_string(value) + " ms";
    }
    return {};
}

Status ChildRun::Check() const {
    if (exit.Success()) return {};
    return Fail(exit.Text());
}

std::expected<ChildRun, ChildStartError> RunChild(const std::vector<std::string>& argv,
                                                  const ChildOptions& options) {
    using Stage = ChildStartError::Stage;
    ChildRun run;
    Capture out{UniqueFd(), &run.out, options.maxOutput},
        err{UniqueFd(), &run.err, options.maxOutput};
    UniqueFd outChild, errChild;  // the children's ends, ours until the start
    if (options.captureStdout) {
        auto p = makePipe();
        if (!p) return startFailed(Stage::Pipes, p.error());
        std::tie(out.fd, outChild) = std::move(*p);
    }
    if (options.stderrTo == ChildStderr::Capture) {
        auto p = makePipe();
        if (!p) return startFailed(Stage::Pipes, p.error());
        std::tie(err.fd, errChild) = std::move(*p);
    }

    SpawnSetup setup;
    auto* fa = &setup.actions;
    if (options.stdinFd >= 0)
        posix_spawn_file_actions_adddup2(fa, options.stdinFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(fa, STDIN_FILENO, kDevNull, O_RDONLY, 0);
    if (outChild)
        posix_spawn_file_actions_adddup2(fa, outChild.get(), STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(fa, STDOUT_FILENO, kDevNull, O_WRONLY, 0);
    switch (options.stderrTo) {
        case ChildStderr::Discard:
            posix_spawn_file_actions_addopen(fa, STDERR_FILENO, kDevNull, O_WRONLY, 0);
            break;
        case ChildStderr::Capture:
            posix_spawn_file_actions_adddup2(fa, errChild.get(), STDERR_FILENO);
            break;
        case ChildStderr::WithStdout:
            posix_spawn_file_actions_adddup2(fa, STDOUT_FILENO, STDERR_FILENO);
            break;
    }
    // Descriptors opened without O_CLOEXEC (by another thread, by a library) stay ours.
    posix_spawn_file_actions_addclosefrom_np(fa, STDERR_FILENO + 1);
    // The child starts with no signal blocked and none ignored, whatever this process does.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string program = argv.empty() ? std::string() : argv[0];
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), fa, &setup.attr, args.data(), environ);
    outChild.reset();  // our copies of the children's ends must go, or no read sees the end
    errChild.reset();
    if (rc != 0)
        return startFailed(Stage::Exec, Error("exec: \"" + program + "\": " + ErrnoText(rc), rc));
    if (options.onStarted) options.onStarted(pid);

    // The child's end is seen on its pidfd, so that output still held open by its own
    // children does not keep us waiting.
    // (glibc 2.36 declares pidfd_open without C linkage; the system call is used as is.)
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const int pidfdErrno = errno;
    const auto end = std::chrono::steady_clock::now() + options.deadline;
    bool exited = false, late = false;
    while (pidfd) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = !exited;  // an ended child's own children writing on: its status stands
            break;
        }
        if (exited) {  // what the child left in the pipes; its own children are not waited for
            bool more = false;
            for (Capture* c : {&out, &err})
                if (c->fd) more |= readOnce(*c);
            if (!more) break;
            continue;
        }
        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = {pidfd.get(), POLLIN, 0};
        for (Capture* c : {&out, &err})
            if (c->fd) fds[n++] = {c->fd.get(), POLLIN, 0};
        const int ready =
            ::poll(fds, n, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
        if (ready < 0 && errno != EINTR) break;  // cannot wait: the child is killed
        if (ready <= 0) continue;
        for (Capture* c : {&out, &err})
            if (c->fd) readOnce(*c);
        if (fds[0].revents) exited = true;
    }
    if (!exited) ::kill(pid, SIGKILL);  // late, or not watchable: never left running
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!pidfd)
        return startFailed(Stage::Exec, Error("pidfd_open: " + ErrnoText(pidfdErrno), pidfdErrno));
    if (late)
        run.exit = {ChildExit::Kind::TimedOut, options.deadline.count()};
    else if (WIFSIGNALED(status))
        run.exit = {ChildExit::Kind::Signaled, WTERMSIG(status)};
    else
        run.exit = {ChildExit::Kind::Exited, WEXITSTATUS(status)};
    return run;
}

}  // namespace dlp
