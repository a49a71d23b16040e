/*
 * Spawns a program with its output on a pipe, reads the pipe until end of file or the deadline,
 * then reaps the child and turns its wait status into a result. The parent has to close its own
 * write end before reading, or end of file would never come. Each way out of the read loop leads
 * to waitpid, so a killed child is reaped too.
 */
#include "Interface/Components/Process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace dlp {

Result<ProcessOutput> RunProcess(const std::string& program, const std::vector<std::string>& args,
                                 std::string* partial, std::chrono::milliseconds deadline) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(Error::FromErrno(errno));

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // posix_spawnp returns the error number itself, so rc is reported and not errno.
    if (rc != 0) {
        ::close(fds[0]);
        return Fail("exec: \"" + program + "\": " + ErrnoText(rc), rc);
    }

    ProcessOutput out;
    char buf[8192];
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool late = false;
    for (;;) {
        // Worked out anew each round, so neither steady output nor an interrupted poll extends the
        // deadline: 9,990 ms into the default 10,000, poll waits 10 ms at most.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {  // the program outlived its deadline
            late = true;
            ::kill(pid, SIGKILL);
            break;
        }
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) out.output.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(fds[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Filled on success as well, but left untouched when the pipe or the spawn failed.
    if (partial) *partial = out.output;
    if (late) return Fail("timeout after " + std::to_string(deadline.count()) + " ms");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out;
    if (WIFSIGNALED(status)) return Fail("signal: " + std::to_string(WTERMSIG(status)));
    return Fail("exit status " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace dlp
