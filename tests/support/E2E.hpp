#pragma once
// End-to-end harness: the real dlp-transcontrol against a private dbus-daemon, inside a
// private mount namespace where /opt, /sys/kernel/security, /var/log, /etc/dlp-transcontrol
// and /run/dlp-transcontrol are fresh tmpfs.
//
//   E2E_SANDBOX(box);                       // skips outside CI when not possible; fails in CI
//   box->WriteFile("/opt/burn-control/burn_switch_status", "1");
//   auto daemon = box->StartDaemon();       // waits until the bus name is owned
//   auto reply = e2e::CallControl("GetBurnSwitch");
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Error.hpp"
#include "dbus/Connection.hpp"
#include "dbus/ObjectServer.hpp"

namespace e2e {

inline constexpr const char* kBusName = "com.tarvo.dlp.TransControl";
inline constexpr const char* kObjectPath = "/com/tarvo/dlp/TransControl";
inline constexpr const char* kInterface = "com.tarvo.dlp.TransControlInterface";

bool InCI();

// A started process with its output in files.
class Process {
  public:
    Process(pid_t pid, std::string out, std::string err)
        : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the end; the exit status, or 128 + signal.
    int Wait();
    // Exit status if it has ended, else -1 (without waiting).
    int Poll();
    void Kill();
    std::string Stdout() const;
    // Waits until standard output holds text (or the process ends); false on timeout.
    bool WaitForStdout(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::string Stderr() const;

  private:
    pid_t pid_;
    int status_ = -1;
    std::string out_, err_;
};

class Daemon;

class Sandbox {
  public:
    // Enters the private mount namespace (once per process), mounts fresh tmpfs over
    // /opt, /sys/kernel/security, /var/log, the settings' folders under /etc and /run and
    // a scratch folder, and starts a private
    // system bus whose address goes into DBUS_SYSTEM_BUS_ADDRESS. Null and why on failure.
    static std::unique_ptr<Sandbox> Enter(std::string* why);
    ~Sandbox();

    const std::string& Scratch() const { return scratch_; }  // a private folder
    const std::string& WorkDir() const { return workDir_; }  // the daemon's cwd, holding logs/
    std::string BusAddress() const { return "unix:path=" + scratch_ + "/system_bus_socket"; }

    // Writes content at path, creating parent folders.
    void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644) const;
    std::string ReadFile(const std::string& path) const;
    // The switch files and kernel control files, each holding value.
    void InstallSwitchFiles(const std::string& value = "0") const;
    // Everything logged at level ("info", "debug", "error") into WorkDir()/logs.
    std::string Log(const std::string& level) const;
    // Waits until the daemon's record of its settings holds text, woken by each file
    // put in its folder; false when the daemon ended or 20 s passed first.
    bool WaitForSettingsRecord(const std::string& text, Process& daemon) const;

    // Starts build/dlp-transcontrol with args in WorkDir(); with waitForName, returns once the
    // bus name is owned (fails the test if the process ends first).
    std::unique_ptr<Process> StartDaemon(std::vector<std::string> args = {"-debug=true"},
                                         bool waitForName = true,
                                         std::map<std::string, std::string> env = {}) const;
    // Runs a program with args, output captured, optionally as another user. A program
    // given by path runs as another user from a copy in Scratch(), which that user can
    // reach wherever the build tree lies (a clone in /root is not).
    std::unique_ptr<Process> Spawn(const std::string& program, std::vector<std::string> args,
                                   uid_t uid = 0, std::map<std::string, std::string> env = {},
                                   const std::string& cwd = "") const;

  private:
    Sandbox() = default;
    std::string stageProgram(const std::string& program) const;
    std::string scratch_, workDir_;
    std::vector<std::string> mounts_;
    std::unique_ptr<Process> bus_;
    int counter_ = 0;
};

// Blocks until name has an owner on the private bus or until the deadline; false on timeout.
bool WaitForName(const std::string& name, std::chrono::milliseconds timeout,
                 const std::function<bool()>& giveUp = {});

// A call on the private system bus.
dlp::Result<dlp::dbus::Message> Call(const std::string& dest, const std::string& path,
                                     const std::string& iface, const std::string& member,
                                     const std::vector<dlp::dbus::Arg>& args = {});
dlp::Result<dlp::dbus::Message> CallControl(const std::string& member,
                                            const std::vector<dlp::dbus::Arg>& args = {});
// SensitiveInformationCheck of the files, and the integer it answers (-1, with a test
// failure, when the call itself failed).
dlp::Result<dlp::dbus::Message> CheckFiles(const std::vector<std::string>& files);
int64_t CheckAnswer(const std::vector<std::string>& files);

// A peer service on the private bus: owns a name, answers with the given handlers and
// records every call it receives.
class FakePeer {
  public:
    struct Received {
        std::string member;
        std::vector<dlp::dbus::Value> args;
    };
    FakePeer(const std::string& busName, const std::string& path,
             std::vector<dlp::dbus::Method> methods);
    ~FakePeer();

    std::vector<Received> Calls() const;
    // Waits until at least n calls have arrived; false on timeout.
    bool WaitForCalls(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// A handler replying one string, one value-less return, or an error.
std::function<dlp::dbus::Message(const dlp::dbus::Message&)> ReplyString(std::string s);
std::function<dlp::dbus::Message(const dlp::dbus::Message&)> ReplyNothing();
std::function<dlp::dbus::Message(const dlp::dbus::Message&)> ReplyError(std::string name,
                                                                        std::string text);

}  // namespace e2e

// Enters the sandbox into var (a unique_ptr<e2e::Sandbox>); skips the test where
// namespaces are not allowed, except in CI, where that is a failure.
#define E2E_SANDBOX(var)                                                            \
    std::string var##_why;                                                          \
    auto var = e2e::Sandbox::Enter(&var##_why);                                     \
    if (!var) {                                                                     \
        if (e2e::InCI()) FAIL() << "end-to-end sandbox unavailable: " << var##_why; \
        GTEST_SKIP() << "end-to-end sandbox unavailable: " << var##_why;            \
    }
