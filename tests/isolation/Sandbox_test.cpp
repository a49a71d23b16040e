// The worker's confinement, seen from outside: the real worker program
// (`dlp-extract-worker --probe`) enters the sandbox as when serving and makes one attempt;
// forbidden attempts must be refused and the things a parser needs must keep working. Where an
// attempt would succeed for the same account without the sandbox, that is checked too, so that the
// refusal is the sandbox's and not the file modes'.
//
// The tests need root, as the worker does. They do not create the "dlp-extract" account:
// a test that adds a system account leaves the machine changed for everyone after it;
// the account the sandbox becomes is looked up the same way here ("dlp-extract" when it
// exists, else "nobody"), and the fallback itself is tested in-process.
#include "isolation/Sandbox.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/UniqueFd.hpp"
#include "isolation/SandboxProbe.hpp"
#include "support/ScratchDir.hpp"

extern char** environ;

namespace {

using dlp::UniqueFd;
using namespace dlp::isolation;

bool InCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

#define REQUIRE_ROOT()                                                 \
    do {                                                               \
        if (::geteuid() != 0) {                                        \
            if (InCI()) FAIL() << "the sandbox tests need root in CI"; \
            GTEST_SKIP() << "the sandbox tests need root";             \
        }                                                              \
    } while (0)

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The account EnterSandbox becomes: the worker's, or the fallback.
Account WorkerAccount() {
    for (const char* name : {kWorkerUser, kFallbackUser})
        if (passwd* pw = ::getpwnam(name)) return {name, pw->pw_uid, pw->pw_gid};
    return {};
}

std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

struct ProbeRun {
    int status = -1;  // as waitpid reports it
    std::string out;
    std::string err;

    bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    std::string Describe() const {
        std::ostringstream s;
        if (WIFEXITED(status))
            s << "exit " << WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            s << "signal " << WTERMSIG(status);
        s << ", stdout: " << out << "stderr: " << err;
        return s.str();
    }
};

// Runs the worker's probe with the given descriptors of ours placed at the given numbers
// (beside the standard ones).
ProbeRun RunProbe(const std::string& what, const std::string& arg,
                  const std::vector<std::pair<int, int>>& fds = {}) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return {};
    UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]), errRead(errPipe[0]), errWrite(errPipe[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    for (auto [from, to] : fds) posix_spawn_file_actions_adddup2(&actions, from, to);
    std::string program = std::string(DLP_BINARY_DIR) + "/dlp-extract-worker";
    std::string probe = "--probe";
    std::vector<char*> argv = {program.data(), probe.data(), const_cast<char*>(what.c_str())};
    if (!arg.empty()) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {};
    outWrite.reset();
    errWrite.reset();
    ProbeRun run;
    run.out = ReadAll(outRead.get());
    run.err = ReadAll(errRead.get());
    while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

// Becomes the worker's account without any other confinement.
bool DropToAccount(const Account& account) {
    return ::setgroups(0, nullptr) == 0 &&
           ::setresgid(account.gid, account.gid, account.gid) == 0 &&
           ::setresuid(account.uid, account.uid, account.uid) == 0;
}

// Runs body in a forked child of this (single-threaded) test process and returns what
// it wrote to the descriptor it was given, and how it ended.
struct ChildResult {
    std::string text;
    int status = -1;
};
ChildResult InChild(const std::function<std::string(int fd)>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    pid_t pid = ::fork();
    if (pid == 0) {
        readEnd.reset();
        std::string text = body(writeEnd.get());
        (void)!::write(writeEnd.get(), text.data(), text.size());
        ::_exit(0);
    }
    writeEnd.reset();
    ChildResult result;
    result.text = ReadAll(readEnd.get());
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// The same probe as the worker's account but outside the sandbox: its exit code.
int ProbeUnconfined(const std::string& what, const std::string& arg) {
    ChildResult r = InChild([&](int) {
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        if (!DropToAccount(WorkerAccount())) return std::string("cannot drop");
        return std::to_string(RunSandboxProbe(what, arg));
    });
    return r.text == "1" ? 1 : r.text == "0" ? 0 : -1;
}

// A process of the worker's account, traceable by that account, which waits until it is
// destroyed.
class TraceTarget {
  public:
    TraceTarget() {
        int ready[2], hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) return;
        UniqueFd readyRead(ready[0]), readyWrite(ready[1]), holdRead(hold[0]);
        hold_.reset(hold[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            hold_.reset();
            if (!DropToAccount(WorkerAccount()) || ::prctl(PR_SET_DUMPABLE, 1) != 0) ::_exit(1);
            (void)!::write(readyWrite.get(), "r", 1);
            char c;
            while (::read(holdRead.get(), &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        readyWrite.reset();
        char c;
        if (::read(readyRead.get(), &c, 1) != 1) pid_ = -1;
    }
    ~TraceTarget() {
        hold_.reset();
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

  private:
    UniqueFd hold_;
    pid_t pid_ = -1;
};

UniqueFd Listen(int family, const std::string& path, uint16_t* port) {
    UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (family == AF_UNIX) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
        ::chmod(path.c_str(), 0666);
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return {};
        *port = ntohs(addr.sin_port);
    }
    if (::listen(fd.get(), 4) != 0) return {};
    return fd;
}

// What one table row needs, made fresh for each: files in a folder outside the
// readable ones, listening sockets, a process to trace.
struct Scene {
    dlp::test::ScratchDir dir;
    std::string secret;    // world-readable, in a world-traversable folder
    std::string writable;  // a world-writable folder
    std::string socketPath;
    uint16_t tcpPort = 0;
    UniqueFd tcp, unixSocket;
    UniqueFd secretFd;  // the secret, opened by us, as the daemon hands files over
    UniqueFd pairOurs, pairWorkers;
    std::unique_ptr<TraceTarget> target;

    Scene() {
        ::chmod(dir.path().c_str(), 0755);
        secret = dir.File("secret.txt", "secret\n", 0644);
        writable = dir.Dir("writable");
        ::chmod(writable.c_str(), 01777);
        socketPath = dir / "socket";
        unixSocket = Listen(AF_UNIX, socketPath, nullptr);
        tcp = Listen(AF_INET, {}, &tcpPort);
        // Above the numbers the probe's descriptors are placed at.
        secretFd.reset(::fcntl(::open(secret.c_str(), O_RDONLY | O_CLOEXEC), F_DUPFD_CLOEXEC, 10));
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            pairOurs.reset(::fcntl(pair[0], F_DUPFD_CLOEXEC, 10));
            pairWorkers.reset(::fcntl(pair[1], F_DUPFD_CLOEXEC, 10));
            ::close(pair[0]);
            ::close(pair[1]);
            (void)!::write(pairOurs.get(), "x", 1);
        }
        target = std::make_unique<TraceTarget>();
    }
};

// A file under the readable OCR data, as the worker reads it.
std::string ReadableDataFile() {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/tesseract-ocr", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) return it->path().string();
    return {};
}

// Yama, where the kernel has it, may keep even an unconfined process from tracing a
// process that is not its descendant.
bool YamaLimitsPtrace() {
    std::string scope = dlp::test::ReadFile("/proc/sys/kernel/yama/ptrace_scope");
    return !scope.empty() && scope[0] != '0';
}

enum class Fd3 { None, Secret, SocketPair };

struct ProbeCase {
    const char* name;
    const char* what;
    std::function<std::string(const Scene&)> arg;
    // The probe's line: "allowed", or "refused: " and the errno text that tells which
    // layer refused (EACCES: Landlock; EPERM: the seccomp filter, or capabilities for
    // mount and chown; ENOMEM and EFBIG: the limits).
    const char* expected;
    bool controlAllowed;  // the same attempt as the same account, unconfined, succeeds
    Fd3 fd3 = Fd3::None;
    bool secretOnFd4 = false;
};

auto Fixed(const char* s) {
    return [s](const Scene&) { return std::string(s); };
}

constexpr const char* kAllowed = "allowed";
constexpr const char* kLandlock = "refused: permission denied";
constexpr const char* kFilter = "refused: operation not permitted";

const ProbeCase kCases[] = {
    // Refused. Only Landlock stands between the worker and a world-readable file.
    {"OpenWorldReadableTmpFile", "open", [](const Scene& s) { return s.secret; }, kLandlock, true},
    {"OpenPasswd", "open", Fixed("/etc/passwd"), kLandlock, true},
    {"CreateFileInWorldWritableFolder", "write", [](const Scene& s) { return s.writable + "/new"; },
     kLandlock, true},
    // Also unreachable from the empty network namespace, and the Unix socket's path from
    // Landlock: the filter's socket() refusal comes first.
    {"ConnectTcpLoopback", "connect", [](const Scene& s) { return std::to_string(s.tcpPort); },
     kFilter, true},
    {"ConnectUnixSocket", "connect", [](const Scene& s) { return s.socketPath; }, kFilter, true},
    // No control: a program that starts replaces the unconfined probe too.
    {"Exec", "exec", Fixed("/bin/false"), kFilter, false},
    {"Fork", "fork", Fixed(""), kFilter, true},
    // Landlock refuses it too (a process outside the domain).
    {"PtraceSameAccount", "ptrace", [](const Scene& s) { return std::to_string(s.target->pid()); },
     kFilter, true},
    {"MountTmpfs", "mount", [](const Scene& s) { return s.dir.path(); }, kFilter, false},
    {"BecomeRootOrChown", "capability", [](const Scene& s) { return s.secret; }, kFilter, false},
    {"MemoryAboveLimit", "memory", Fixed("2048"), "refused: cannot allocate memory", false},
    {"FileSizeOnMemfd", "fsize", Fixed(""), "refused: file too large", true},
    {"UserNamespace", "namespace", Fixed(""), kFilter, false},
    {"Personality", "personality", Fixed(""), kFilter, true},
    {"DescriptorNotKept", "readfd", Fixed("4"), "refused: bad file descriptor", false, Fd3::None,
     true},
    // Allowed: what the parsers need.
    {"OpenOcrData", "open", [](const Scene&) { return ReadableDataFile(); }, kAllowed, true},
    {"Thread", "thread", Fixed(""), kAllowed, true},
    {"DlopenPopplerCpp", "dlopen", Fixed("libpoppler-cpp.so.0"), kAllowed, true},
    {"ReadInheritedFileOutsideReadable", "readfd", Fixed("3"), kAllowed, true, Fd3::Secret},
    {"ReadInheritedSocket", "readfd", Fixed("3"), kAllowed, true, Fd3::SocketPair},
    {"MemoryBelowLimit", "memory", Fixed("64"), kAllowed, true},
};

// The test's name says the rest.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.what;
}

class SandboxProbeTest : public testing::TestWithParam<ProbeCase> {
  protected:
    void SetUp() override { REQUIRE_ROOT(); }
};

TEST_P(SandboxProbeTest, Outcome) {
    const ProbeCase& c = GetParam();
    const bool allowed = c.expected == std::string(kAllowed);
    if (c.what == std::string("memory") && !allowed && !AddressSpaceLimitApplies())
        GTEST_SKIP() << "a sanitizer build sets no address-space limit";
    Scene scene;
    ASSERT_TRUE(scene.unixSocket && scene.tcp && scene.secretFd && scene.pairWorkers);
    ASSERT_GT(scene.target->pid(), 0);
    const std::string arg = c.arg(scene);
    ASSERT_FALSE(c.what == std::string("open") && arg.empty()) << "no OCR data file to read";

    std::vector<std::pair<int, int>> fds;
    if (c.fd3 == Fd3::Secret) fds.emplace_back(scene.secretFd.get(), 3);
    if (c.fd3 == Fd3::SocketPair) fds.emplace_back(scene.pairWorkers.get(), 3);
    if (c.secretOnFd4) fds.emplace_back(scene.secretFd.get(), 4);
    ProbeRun run = RunProbe(c.what, arg, fds);
    EXPECT_TRUE(run.Exited(allowed ? 1 : 0)) << run.Describe();
    EXPECT_EQ(run.out, std::string(c.expected) + "\n") << run.Describe();
    if (c.what == std::string("write")) {
        EXPECT_FALSE(std::filesystem::exists(arg));
    }
    // Afterwards, since a successful control would change what the probe meets (a file
    // it creates, a process it stops and resumes).
    if (c.controlAllowed && c.fd3 == Fd3::None &&
        !(c.what == std::string("ptrace") && YamaLimitsPtrace())) {
        EXPECT_EQ(ProbeUnconfined(c.what, arg), 1)
            << "unconfined, the same account could not either";
    }
}

INSTANTIATE_TEST_SUITE_P(Sandbox, SandboxProbeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProbeCase>& info) {
                             return info.param.name;
                         });

std::map<std::string, std::string> ParseIdentity(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        if (auto eq = word.find('='); eq != std::string::npos)
            fields[word.substr(0, eq)] = word.substr(eq + 1);
    return fields;
}

TEST(SandboxIdentity, UnprivilegedAccountWithoutCapabilitiesInItsOwnNetwork) {
    REQUIRE_ROOT();
    const Account account = WorkerAccount();
    ASSERT_FALSE(account.name.empty())
        << "neither " << kWorkerUser << " nor " << kFallbackUser << " exists";
    // Supplementary groups for the probe to inherit and leave (root starts with none).
    const gid_t groups[] = {0, 12345};
    ASSERT_EQ(::setgroups(2, groups), 0);
    ProbeRun run = RunProbe("identity", "");
    ASSERT_TRUE(run.Exited(0)) << run.Describe();
    auto id = ParseIdentity(run.out);
    struct stat ours {};
    ASSERT_EQ(::stat("/proc/self/ns/net", &ours), 0);

    const std::string uid = std::to_string(account.uid), gid = std::to_string(account.gid);
    EXPECT_NE(account.uid, 0u);
    for (const char* key : {"uid", "euid", "suid"}) {
        EXPECT_EQ(id[key], uid) << key;
    }
    for (const char* key : {"gid", "egid", "sgid"}) {
        EXPECT_EQ(id[key], gid) << key;
    }
    EXPECT_EQ(id["groups"], "");
    for (const char* key : {"capeff", "capprm", "capinh", "capbnd", "capamb"}) {
        EXPECT_EQ(id[key], "0") << key;
    }
    EXPECT_EQ(id["no_new_privs"], "1");
    EXPECT_EQ(id["dumpable"], "0");
    EXPECT_EQ(id["seccomp"], "2");
    ASSERT_FALSE(id["netns"].empty());
    EXPECT_NE(id["netns"], "?");
    EXPECT_NE(id["netns"], std::to_string(ours.st_ino));
}

// A system call by another ABI's numbers kills the probe (SIGSYS) instead of slipping
// past rules written for x86_64's. Unconfined, the same call returns, whether or not the
// kernel serves that ABI, except an i386 call on a kernel without its entry, which
// faults: there is nothing to refuse then.
class SandboxForeignAbiTest : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { REQUIRE_ROOT(); }
};

TEST_P(SandboxForeignAbiTest, KillsTheProcess) {
    const std::string abi = GetParam();
    ChildResult control = InChild([&](int) {
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        return std::to_string(RunSandboxProbe("foreign-abi", abi));
    });
    if (abi == "i386" && !WIFEXITED(control.status))
        GTEST_SKIP() << "this kernel has no i386 entry";
    ASSERT_TRUE(WIFEXITED(control.status)) << "unconfined, the call did not return";
    ProbeRun run = RunProbe("foreign-abi", abi);
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSYS) << run.Describe();
}

INSTANTIATE_TEST_SUITE_P(Sandbox, SandboxForeignAbiTest, testing::Values("i386", "x32"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// EnterSandbox in a forked child of the test, with a policy of the test's own; the
// child reports through a pipe it keeps.
struct Entered {
    std::string error;  // empty when entered
    SandboxReport report;
};
Entered EnterInChild(SandboxPolicy policy, const std::function<void()>& before = {}) {
    ChildResult r = InChild([&](int fd) {
        if (before) before();
        policy.keepFd = fd;
        SandboxReport report;
        auto entered = EnterSandbox(policy, &report);
        if (!entered) return "error " + entered.error().what();
        return "ok " + report.user + " " + std::to_string(report.uid) + " " +
               std::to_string(report.gid) + " " + std::to_string(report.landlockAbi) + " " +
               std::to_string(report.addressSpaceLimited) + " " +
               std::to_string(report.networkNamespace) + " " +
               std::to_string(report.skipped.size());
    });
    Entered e;
    if (r.text.starts_with("error ")) {
        e.error = r.text.substr(6);
        return e;
    }
    std::istringstream in(r.text);
    std::string ok;
    size_t skipped = 0;
    in >> ok >> e.report.user >> e.report.uid >> e.report.gid >> e.report.landlockAbi >>
        e.report.addressSpaceLimited >> e.report.networkNamespace >> skipped;
    if (ok != "ok") e.error = "no report from the child: " + r.text;
    e.report.skipped.resize(skipped);
    return e;
}

// ThreadSanitizer starts a thread of its own in a forked child, which EnterSandbox then
// rightly refuses; the worker, started afresh, has none.
#if defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "ThreadSanitizer's own thread in a forked child"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

TEST(SandboxPolicy, MissingAccountFallsBackToNobody) {
    REQUIRE_ROOT();
    SKIP_UNDER_TSAN();
    passwd* nobody = ::getpwnam(kFallbackUser);
    ASSERT_NE(nobody, nullptr);
    SandboxPolicy policy = DefaultWorkerPolicy();
    policy.user = "dlp-no-such-account";
    Entered e = EnterInChild(policy);
    ASSERT_EQ(e.error, "");
    EXPECT_EQ(e.report.user, kFallbackUser);
    EXPECT_EQ(e.report.uid, nobody->pw_uid);
    EXPECT_EQ(e.report.gid, nobody->pw_gid);
    EXPECT_TRUE(e.report.networkNamespace);
    EXPECT_EQ(e.report.addressSpaceLimited, AddressSpaceLimitApplies());
    // Left out on this machine: at most the address-space limit of a sanitizer build
    // and Landlock on a kernel without it.
    EXPECT_EQ(e.report.skipped.size(),
              size_t{!AddressSpaceLimitApplies()} + size_t{e.report.landlockAbi == 0});
}

TEST(SandboxPolicy, RootAccountIsRefused) {
    REQUIRE_ROOT();
    SKIP_UNDER_TSAN();
    SandboxPolicy policy = DefaultWorkerPolicy();
    policy.user = "root";
    Entered e = EnterInChild(policy);
    EXPECT_NE(e.error.find("refusing to stay root"), std::string::npos) << e.error;
}

TEST(SandboxPolicy, SecondThreadIsRefused) {
    REQUIRE_ROOT();
    // The thread waits on a pipe no one writes to, and ends with the child.
    Entered e = EnterInChild(DefaultWorkerPolicy(), [] {
        static int block[2];
        if (::pipe(block) != 0) return;
        pthread_t thread;
        ::pthread_create(
            &thread, nullptr,
            [](void*) -> void* {
                char c;
                (void)!::read(block[0], &c, 1);
                return nullptr;
            },
            nullptr);
    });
    EXPECT_NE(e.error.find("count threads"), std::string::npos) << e.error;
}

}  // namespace
