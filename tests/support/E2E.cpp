#include "support/E2E.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/UniqueFd.hpp"

namespace fs = std::filesystem;
using dlp::dbus::Message;

namespace e2e {
namespace {

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// one.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Reads errno, so it must be called before anything else can change it.
std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The namespace belongs to the whole test process, so the outcome is kept in statics: later
// sandboxes reuse it, and a failure is reported again without another try.
bool enterNamespaceOnce(std::string* why) {
    static int state = 0;  // 0 not tried, 1 in, -1 failed
    static std::string failure;
    if (state == 0) {
        // A new namespace alone is not enough: where / is a shared mount, mounts made here would
        // still spread to the host until it is made private.
        if (::unshare(CLONE_NEWNS) != 0)
            failure = errnoText("unshare(CLONE_NEWNS)");
        else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failure = errnoText("making / private");
        state = failure.empty() ? 1 : -1;
    }
    if (state < 0 && why) *why = failure;
    return state > 0;
}

// The directory is recorded only once mounted, so the destructor unmounts just what succeeded.
// What the directory held before is hidden, not changed.
bool mountTmpfs(const std::string& dir, std::vector<std::string>& mounts, std::string* why) {
    fs::create_directories(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=0755") != 0) {
        if (why) *why = errnoText("mount tmpfs on " + dir);
        return false;
    }
    mounts.push_back(dir);
    return true;
}

// Returns the child's pid, or -1 when fork fails; the child itself never returns. It exits with
// 126 when its directory or user cannot be set and with 127 when the program cannot be executed.
// The uid serves as group id too, and the group changes first because setuid gives up the right to
// do so.
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& out, const std::string& err, uid_t uid,
            const std::map<std::string, std::string>& env, const std::string& cwd,
            int extraFd = -1) {
    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe work would be strictly right here; the test process
    // forks from a single thread, so ordinary calls are safe in practice.
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int n = ::open("/dev/null", O_RDONLY);
    ::dup2(n, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // Descriptors inherited from the test process are dropped so that the child cannot hold a pipe
    // or connection open; extraFd is the one it is meant to keep.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != extraFd) ::close(fd);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    // These are added to the inherited environment and replace variables of the same name.
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    // Root's supplementary groups go first: another user must not keep them.
    if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
        ::_exit(126);
    // The pointers refer to the strings in argvStore, which must stay untouched until execvp; the
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
}

// By default nobody may own a name or send method calls, except to the bus itself. What a user
// other than root may do beyond that comes from the packaged policy included at the end, so tests
// exercise that file. Its position matters, as later matching rules override earlier ones.
std::string busConfig(const std::string& socket) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" +
           socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <!-- the tests' fake peers run as root -->
  <policy user="root">
    <allow own="*"/>
    <allow send_type="method_call"/>
  </policy>
  <include>)" +
           std::string(DLP_SOURCE_DIR) +
           R"(/packaging/dbus/com.tarvo.dlp.TransControl.conf</include>
</busconfig>
)";
}

}  // namespace

// A new connection to the private bus at the address the sandbox exported.
dlp::Result<dlp::dbus::Connection> systemBus() {
    const char* addr = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return dlp::dbus::Connection::OpenPrivateAddress(addr ? addr : "");
}

bool InCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

Process::~Process() {
    Kill();
}

// A child can be reaped only once, so its status is kept; a negative status_ means not reaped yet.
// Exit code 3 gives 3, and death by SIGKILL (9) gives 128 + 9 = 137.
int Process::Wait() {
    if (status_ >= 0) return status_;
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
}

// Returns -1 while the child runs, otherwise the same value as Wait, without blocking.
int Process::Poll() {
    if (status_ >= 0) return status_;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) != pid_) return -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
}

// The check matters: once the child is reaped, its pid may belong to another process. Waiting
// after the signal leaves no zombie behind.
void Process::Kill() {
    if (status_ >= 0) return;
    ::kill(pid_, SIGKILL);
    Wait();
}

std::string Process::Stdout() const {
    return readAll(out_);
}

// Returns early when the process ends, since no more text of its own can follow.
bool Process::WaitForStdout(const std::string& text, std::chrono::milliseconds timeout) {
    // The watch is set up before the first look at the file, so a write between that look and the
    // poll still wakes the loop.
    int in = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(in, out_.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool found = false;
    while (!(found = Stdout().find(text) != std::string::npos) && Poll() < 0 &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{in, POLLIN, 0};
        ::poll(&p, 1, 100);  // woken by the write; the bound only notices the process ending
        // Pending events must be drained or the next poll returns at once. The descriptor is
        // non-blocking, so the loop stops when none are left.
        char buf[4096];
        while (::read(in, buf, sizeof buf) > 0) {
        }
    }
    ::close(in);
    // Looks once more, because the process may have written the text after the last read and then
    // ended.
    return found || Stdout().find(text) != std::string::npos;
}
std::string Process::Stderr() const {
    return readAll(err_);
}

std::unique_ptr<Sandbox> Sandbox::Enter(std::string* why) {
    if (::geteuid() != 0) {
        if (why) *why = "not running as root";
        return nullptr;
    }
    if (!enterNamespaceOnce(why)) return nullptr;
    std::unique_ptr<Sandbox> box(new Sandbox());
    // The settings file and the daemon's record of them too, so that no test reads the
    // machine's settings or leaves a record behind.
    for (const char* dir : {"/opt", "/sys/kernel/security", "/var/log", "/etc/dlp-transcontrol",
                            "/run/dlp-transcontrol"})
        if (!mountTmpfs(dir, box->mounts_, why)) return nullptr;
    char tmpl[] = "/tmp/dlp-e2e-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        if (why) *why = errnoText("mkdtemp");
        return nullptr;
    }
    box->scratch_ = tmpl;
    if (!mountTmpfs(box->scratch_, box->mounts_, why)) return nullptr;
    box->workDir_ = box->scratch_ + "/work";
    fs::create_directories(box->workDir_ + "/logs");

    std::string socket = box->scratch_ + "/system_bus_socket";
    box->WriteFile(box->scratch_ + "/bus.conf", busConfig(socket));
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", box->BusAddress().c_str(), 1);

    // dbus-daemon prints its address once it listens: wait on that line.
    int fds[2];
    if (::pipe(fds) != 0) {
        if (why) *why = errnoText("pipe");
        return nullptr;
    }
    pid_t pid = spawn("dbus-daemon",
                      {"--config-file=" + box->scratch_ + "/bus.conf", "--nofork",
                       "--print-address=" + std::to_string(fds[1])},
                      box->scratch_ + "/bus.out", box->scratch_ + "/bus.err", 0, {}, "", fds[1]);
    ::close(fds[1]);
    box->bus_ =
        std::make_unique<Process>(pid, box->scratch_ + "/bus.out", box->scratch_ + "/bus.err");
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    if (line.empty()) {
        if (why) *why = "dbus-daemon did not start: " + box->bus_->Stderr();
        return nullptr;
    }
    return box;
}

// The bus stops first because its files are in the scratch mount. Mounts go in reverse order,
// detached so that open files do not hold them; the scratch contents vanish with the tmpfs,
// leaving an empty directory for rmdir.
Sandbox::~Sandbox() {
    bus_.reset();
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    if (!scratch_.empty()) ::rmdir(scratch_.c_str());
}

void Sandbox::WriteFile(const std::string& path, const std::string& content, mode_t mode) const {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the content is written out
    // before the mode is set. The explicit chmod makes the mode independent of the umask.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
}

std::string Sandbox::ReadFile(const std::string& path) const {
    return readAll(path);
}

bool Sandbox::WaitForSettingsRecord(const std::string& text, Process& daemon) const {
    const std::string dir = "/run/dlp-transcontrol";
    const std::string record = dir + "/settings.json";
    const dlp::UniqueFd in(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ::inotify_add_watch(in.get(), dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool found = false;
    while (!(found = ReadFile(record).find(text) != std::string::npos) && daemon.Poll() < 0 &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{in.get(), POLLIN, 0};
        ::poll(&p, 1, 100);  // woken by the rename; the bound only notices a dead daemon
        char buf[4096];
        while (::read(in.get(), buf, sizeof buf) > 0) {
        }
    }
    return found;
}

// The paths under /sys/kernel/security can be written as ordinary files only because Enter mounted
// a tmpfs there.
void Sandbox::InstallSwitchFiles(const std::string& value) const {
    for (const char* f :
         {"/opt/vudiv-control/usb_check_status", "/opt/burn-control/burn_switch_status",
          "/opt/print-control/printer_switch_status", "/opt/watermark-control/watermark_status",
          "/sys/kernel/security/dlp/usb_check_status",
          "/sys/kernel/security/dlp/burner_check_status"})
        WriteFile(f, value);
}

// Joins the files whose names end in "-<level>.log", sorted by path because directory order is
// unspecified. A missing log directory gives an empty string.
std::string Sandbox::Log(const std::string& level) const {
    std::string all;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(workDir_ + "/logs", ec))
        if (e.path().filename().string().ends_with("-" + level + ".log")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) all += readAll(f);
    return all;
}

// The copy lies in the scratch mount, which has mode 0755, so another user can reach it whatever
// the permissions around the original. Programs with the same file name share one copy, the latest
// replacing the earlier.
std::string Sandbox::stageProgram(const std::string& program) const {
    if (program.find('/') == std::string::npos) return program;  // found on PATH
    const std::string staged = scratch_ + "/programs/" + fs::path(program).filename().string();
    std::error_code ec;
    fs::create_directories(scratch_ + "/programs", ec);
    fs::copy_file(program, staged, fs::copy_options::overwrite_existing, ec);
    if (ec) ADD_FAILURE() << "cannot stage " << program << ": " << ec.message();
    ::chmod(staged.c_str(), 0755);
    return staged;
}

std::unique_ptr<Process> Sandbox::Spawn(const std::string& program, std::vector<std::string> args,
                                        uid_t uid, std::map<std::string, std::string> env,
                                        const std::string& cwd) const {
    // The counter gives each process its own output files, so a second start does not overwrite
    // the output of the first.
    int n = const_cast<Sandbox*>(this)->counter_++;
    std::string out = scratch_ + "/proc" + std::to_string(n) + ".out";
    std::string err = scratch_ + "/proc" + std::to_string(n) + ".err";
    pid_t pid = spawn(uid != 0 ? stageProgram(program) : program, args, out, err, uid, env, cwd);
    return std::make_unique<Process>(pid, out, err);
}

// A daemon that does not take its name is recorded as a test failure, but its Process is still
// returned.
std::unique_ptr<Process> Sandbox::StartDaemon(std::vector<std::string> args, bool waitForName,
                                              std::map<std::string, std::string> env) const {
    auto p = Spawn(std::string(DLP_BINARY_DIR) + "/dlp-transcontrol", std::move(args), 0,
                   std::move(env), workDir_);
    if (waitForName) {
        Process* raw = p.get();
        // The callback ends the wait as soon as the daemon has exited, instead of using up the 30
        // seconds.
        bool owned =
            WaitForName(kBusName, std::chrono::seconds(30), [raw] { return raw->Poll() >= 0; });
        if (!owned) {
            ADD_FAILURE() << "dlp-transcontrol did not take its bus name; status " << raw->Poll()
                          << "\nstdout:\n"
                          << raw->Stdout() << "\nstderr:\n"
                          << raw->Stderr();
        }
    }
    return p;
}

bool WaitForName(const std::string& name, std::chrono::milliseconds timeout,
                 const std::function<bool()>& giveUp) {
    auto conn = systemBus();
    if (!conn) return false;
    std::string rule =
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged',arg0='" +
        name + "'";
    dbus_bus_add_match(conn->get(), rule.c_str(), nullptr);
    // Asked only after the match is added: a name taken in between is then still announced by a
    // signal, whereas the reverse order could miss it.
    if (dbus_bus_name_has_owner(conn->get(), name.c_str(), nullptr)) return true;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Wakes on the signal; the short bound only lets giveUp notice a dead process.
        dbus_connection_read_write(conn->get(), 100);
        while (DBusMessage* m = dbus_connection_pop_message(conn->get())) {
            Message msg(m);
            if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
                // The arguments are the name, its old owner and its new owner. An empty new owner
                // means the name was released, so the wait goes on.
                auto v = msg.Read();
                if (v.size() == 3 && v[2].AsString() && !v[2].AsString()->empty()) return true;
            }
        }
        // Asks the bus one last time, so the answer is the actual state at the moment of giving
        // up.
        if (giveUp && giveUp()) return dbus_bus_name_has_owner(conn->get(), name.c_str(), nullptr);
    }
    return false;
}

// Opens a connection for this one call and blocks for up to 60 seconds. An error reply becomes a
// failed Result with the text "name: message".
dlp::Result<Message> Call(const std::string& dest, const std::string& path,
                          const std::string& iface, const std::string& member,
                          const std::vector<dlp::dbus::Arg>& args) {
    auto conn = systemBus();
    if (!conn) return dlp::Fail(conn.error());
    Message call = Message::MethodCall(dest, path, iface, member);
    call.Append(args);
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(conn->get(), call.get(), 60000, &err);
    if (!reply) {
        // The texts are copied into the error before dbus_error_free releases them.
        dlp::Error e(std::string(err.name ? err.name : "") + ": " +
                     (err.message ? err.message : ""));
        dbus_error_free(&err);
        return dlp::Fail(std::move(e));
    }
    return Message(reply);
}

dlp::Result<Message> CallControl(const std::string& member,
                                 const std::vector<dlp::dbus::Arg>& args) {
    return Call(kBusName, kObjectPath, kInterface, member, args);
}

dlp::Result<Message> CheckFiles(const std::vector<std::string>& files) {
    return CallControl("SensitiveInformationCheck", {std::string("order-1"), files});
}

int64_t CheckAnswer(const std::vector<std::string>& files) {
    auto r = CheckFiles(files);
    if (!r) {
        ADD_FAILURE() << r.error().message;
        return -1;
    }
    return std::get<int64_t>(r->Read().at(0).content);
}

// mu guards calls, which the server thread fills and the test thread reads. conn is declared
// before server, so it is destroyed after the server that uses it.
struct FakePeer::State {
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    std::vector<Received> calls;
    dlp::dbus::Connection conn;
    std::unique_ptr<dlp::dbus::ObjectServer> server;
    std::thread loop;
};

FakePeer::FakePeer(const std::string& busName, const std::string& path,
                   std::vector<dlp::dbus::Method> methods)
    : state_(std::make_shared<State>()) {
    auto conn = systemBus();
    // On this path server stays null, which tells the destructor that there is no thread to stop.
    if (!conn) {
        ADD_FAILURE() << "fake peer " << busName << ": " << conn.error().message;
        return;
    }
    state_->conn = std::move(*conn);
    state_->server = std::make_unique<dlp::dbus::ObjectServer>(state_->conn);
    // The handlers are handed to the server inside the state; a strong pointer in them could make
    // the state keep itself alive.
    std::weak_ptr<State> weak = state_;
    for (auto& m : methods) {
        auto inner = m.handler;
        std::string member = m.member;
        // The call is recorded before the inner handler answers, so a caller that has its reply
        // can count on finding it in Calls. The lock is released before inner runs, so a slow
        // handler does not block readers.
        m.handler = [weak, inner, member](const Message& call) {
            if (auto s = weak.lock()) {
                std::lock_guard lk(s->mu);
                s->calls.push_back({member, call.Read()});
                s->cv.notify_all();
            }
            return inner(call);
        };
    }
    state_->server->Export(path, std::move(methods));
    // Without queueing, a name that is already taken shows up at once as a failure.
    auto r = state_->server->RequestName(busName, DBUS_NAME_FLAG_DO_NOT_QUEUE);
    if (!r || *r != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        ADD_FAILURE() << "fake peer could not own " << busName;
    // Started last, when methods and name are in place. The raw pointer is enough because the
    // destructor joins the thread before it lets go of the state.
    state_->loop = std::thread([s = state_.get()] { (void)s->server->Run(); });
}

// The thread runs inside the server, so it must be stopped and joined before the server is
// destroyed.
FakePeer::~FakePeer() {
    if (!state_->server) return;
    state_->server->Stop();
    state_->loop.join();
    state_->server.reset();
}

// Returns a copy made under the lock, so the caller can go through it while more calls arrive.
std::vector<FakePeer::Received> FakePeer::Calls() const {
    std::lock_guard lk(state_->mu);
    return state_->calls;
}

// Counts all calls since construction, not since the last wait; if n have already arrived it
// returns true at once.
bool FakePeer::WaitForCalls(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lk(state_->mu);
    return state_->cv.wait_for(lk, timeout, [&] { return state_->calls.size() >= n; });
}

// The text is captured by value, so the handler can outlive the argument, and every call gets a
// new reply.
std::function<Message(const Message&)> ReplyString(std::string s) {
    return [s](const Message& call) {
        Message r = Message::MethodReturn(call);
        r.Append(s);
        return r;
    };
}
std::function<Message(const Message&)> ReplyNothing() {
    return [](const Message& call) { return Message::MethodReturn(call); };
}
std::function<Message(const Message&)> ReplyError(std::string name, std::string text) {
    return [name, text](const Message& call) { return Message::ErrorReply(call, name, text); };
}

}  // namespace e2e
