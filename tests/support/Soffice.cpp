/*
 * Launches one process per run without waiting, then collects them in the same order against a
 * single end time. Failures are gathered as text rather than thrown, so one bad run does not stop
 * the others from being waited for.
 */
#include "support/Soffice.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace dlp::testing {
namespace {

pid_t Start(const SofficeRun& run) {
    std::vector<std::string> argv = {
        "soffice", "-env:UserInstallation=file://" + run.profile.string(), "--headless"};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // Parent and child both set the group, since either may run first; the later kill of -pid
    // needs it to exist.
    if (pid > 0) ::setpgid(pid, pid);
    return pid;
}

}  // namespace

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

std::string RunSoffice(const std::vector<SofficeRun>& runs, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string why;
    struct Child {
        pid_t pid;
        int fd;  // a pidfd: readable once the process has ended
    };
    std::vector<Child> children;
    for (const SofficeRun& run : runs) {
        const pid_t pid = Start(run);
        if (pid < 0) {
            why += " fork failed;";
            continue;
        }
        children.push_back({pid, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))});
    }
    for (const Child& c : children) {
        if (c.fd >= 0) {
            pollfd p{c.fd, POLLIN, 0};
            // All waits share one end time: with 60 seconds, a first run taking 45 leaves the next
            // 15000 ms. The clamp to 0 matters because a negative timeout makes poll wait without
            // limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) == 0) {
                ::kill(-c.pid, SIGKILL);
                why += " soffice passed the deadline;";
            }
            ::close(c.fd);
        }
        int status = 0;
        // Reaps the child as well. A killed run is reported twice, for the deadline and here; a
        // failed exec arrives as status 127.
        if (::waitpid(c.pid, &status, 0) != c.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            why += " soffice failed;";
    }
    return why;
}

}  // namespace dlp::testing
