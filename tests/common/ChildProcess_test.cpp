/*
 * Runs real shell commands through RunChild and checks the captured output, the reported ending
 * and the state the child inherits. Most scripts go through sh(), and noChildLeft() then confirms
 * that the child was reaped. Failures fall into two groups: a program that cannot start gives an
 * error result, while one that ran and ended badly gives a result whose exit tells why. The last
 * tests change this process's own descriptors and signal settings to show that the child does not
 * inherit them.
 */
#include "common/ChildProcess.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "common/UniqueFd.hpp"

namespace dlp {
namespace {

using namespace std::chrono_literals;

// True when this process has no child left, running or unreaped.
bool noChildLeft() {
    int status;
    // WNOHANG keeps this from blocking. A running child gives 0 and an ended one its pid, so only
    // -1 with ECHILD means there is none.
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Arguments after the script become $0, $1 and so on in the shell: {"a;b", "$(x) c"} arrive as $0
// and $1 without being interpreted.
std::vector<std::string> sh(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"sh", "-c", script});
    return args;
}

TEST(ChildProcess, CapturesOutputAndTellsHowTheChildEnded) {
    const std::string both = "echo out; echo err >&2";
    const ChildOptions apart{.stderrTo = ChildStderr::Capture};
    const ChildOptions merged{.stderrTo = ChildStderr::WithStdout};
    // With standard output not captured, standard error that follows it is not captured either.
    const ChildOptions none{.captureStdout = false, .stderrTo = ChildStderr::WithStdout};
    const struct {
        const char* what;
        std::vector<std::string> argv;
        ChildOptions options;
        std::string out, err, status;  // status empty: success
    } cases[] = {
        {"standard output only", sh(both), {}, "out\n", "", ""},
        {"standard error apart", sh(both), apart, "out\n", "err\n", ""},
        {"standard error with output", sh(both), merged, "out\nerr\n", "", ""},
        {"nothing captured", sh(both), none, "", "", ""},
        {"standard input is /dev/null", sh("read x; echo \"[$x] $?\""), {}, "[] 1\n", "", ""},
        {"arguments reach the program as they are",
         sh("printf '%s|' \"$0\" \"$1\"", {"a;b", "$(x) c"}),
         {},
         "a;b|$(x) c|",
         "",
         ""},
        {"exit code", sh("echo partial; exit 3"), {}, "partial\n", "", "exit status 3"},
        {"killed", sh("kill -KILL $$"), {}, "", "", "signal: killed"},
        {"terminated", sh("kill -TERM $$"), {}, "", "", "signal: terminated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = RunChild(c.argv, c.options);
        ASSERT_TRUE(run) << run.error().error.message;
        EXPECT_EQ(run->out, c.out);
        EXPECT_EQ(run->err, c.err);
        EXPECT_EQ(run->exit.Success(), c.status.empty());
        if (!c.status.empty()) {
            EXPECT_EQ(run->exit.Text(), c.status);
            EXPECT_EQ(run->Check().error().message, c.status);
        }
        EXPECT_TRUE(noChildLeft());
    }
}

TEST(ChildProcess, DeadlineKillsAndReapsTheChild) {
    const auto start = std::chrono::steady_clock::now();
    // exec replaces the shell with sleep, so the process killed at the deadline is the sleeping
    // one and no grandchild is left behind.
    auto run = RunChild(sh("echo started; exec sleep 30"), {.deadline = 300ms});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit.kind, ChildExit::Kind::TimedOut);
    EXPECT_EQ(run->exit.Text(), "timeout after 300 ms");
    EXPECT_EQ(run->out, "started\n");  // what came before the deadline is kept
    // Far below the 30 s sleep, yet loose enough for a slow machine.
    EXPECT_LT(took, 10s);
    EXPECT_TRUE(noChildLeft());
}

TEST(ChildProcess, TheChildsOwnChildrenHoldingTheOutputDoNotHoldTheCaller) {
    // The background sleep keeps the output pipe open after the shell has ended.
    auto run = RunChild(sh("sleep 30 & echo $!"), {.deadline = 20s});
    ASSERT_TRUE(run);
    // Ends the background sleep before the checks. The test for > 0 matters: atoi gives 0 for text
    // without a number, and kill with pid 0 would signal this process's own group.
    if (const int orphan = std::atoi(run->out.c_str()); orphan > 0) ::kill(orphan, SIGKILL);
    EXPECT_TRUE(run->exit.Success()) << run->exit.Text();
}

TEST(ChildProcess, ProgramThatCannotStart) {
    // One path is used as given, the other name is searched for on PATH; both must fail in the
    // same way.
    for (const std::string program : {"/nonexistent/dlp-program", "dlp-no-such-program-on-path"}) {
        auto run = RunChild({program});
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().stage, ChildStartError::Stage::Exec);
        EXPECT_EQ(run.error().error.code, ENOENT);
        EXPECT_EQ(run.error().error.message,
                  "exec: \"" + program + "\": no such file or directory");
    }
    EXPECT_TRUE(noChildLeft());
}

TEST(ChildProcess, OnlyTheStandardDescriptorsReachTheChild) {
    // Descriptors made without O_CLOEXEC, as another thread or a library may make them.
    UniqueFd file(::open("/dev/null", O_RDONLY));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    ASSERT_TRUE(file);
    std::string script = "for fd in 0 1 2";
    for (const UniqueFd* fd : {&file, &readEnd, &writeEnd})
        script += " " + std::to_string(fd->get());
    // Inside the shell, $$ is its own pid, so the loop prints those of the listed descriptor
    // numbers that are open in the child.
    script += "; do [ -e /proc/$$/fd/$fd ] && echo $fd; done";
    auto run = RunChild(sh(script));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->out, "0\n1\n2\n");
}

TEST(ChildProcess, SignalsIgnoredOrBlockedHereAreNotInherited) {
    // Zero-initialised, so no flags or masks are set besides the handler.
    struct sigaction ignore {
    }, oldAction{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &oldAction), 0);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &oldMask), 0);
    // Both children run while the changed settings are in force. The checks wait until these are
    // restored, so a failed assertion cannot leave them changed for later tests.
    auto ignored = RunChild(sh("kill -USR1 $$; echo survived"));
    auto blocked = RunChild(sh("kill -USR2 $$; echo survived"));
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGUSR1, &oldAction, nullptr);
    ASSERT_TRUE(ignored && blocked);
    // An inherited ignore or block would have let the shell go on to print "survived" and exit
    // normally.
    EXPECT_EQ(ignored->exit.Text(), "signal: user defined signal 1");
    EXPECT_EQ(blocked->exit.Text(), "signal: user defined signal 2");
}

}  // namespace
}  // namespace dlp
