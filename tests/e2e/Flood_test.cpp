// A flood of calls from unprivileged connections, many of them waiting on a peer,
// neither stops the daemon nor keeps root's calls from being answered.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/UniqueFd.hpp"
#include "dbus/Connection.hpp"
#include "support/E2E.hpp"

namespace {

constexpr int kConnections = 20;
constexpr int kCallsPerConnection = 50;

// In a child running as uid 65534: every call sent at once over its connections, then
// every reply or error awaited. Writes one byte on `sent` once all calls are out and
// exits with the number of calls left unanswered (0 = all answered).
int FloodAsNobody(const std::string& fifo, int sent) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 100;
    struct Member {
        const char* name;
        std::vector<dlp::dbus::Arg> args;
    };
    const std::vector<Member> mix = {
        {"GetBurnSwitch", {}},
        {"GetDevicesList", {int32_t{1}}},
        {"SensitiveInformationCheck", {std::string("o"), std::vector<std::string>{fifo}}},
        {"GetBurnSwitch", {}},
        {"GetDevicesList", {int32_t{2}}},
        {"SensitiveInformationCheck", {std::string("o"), std::vector<std::string>{fifo}}},
        {"GetBurnSwitch", {}},
        {"GetDevicesList", {int32_t{1}}},
        {"SensitiveInformationCheck", {std::string("o"), std::vector<std::string>{fifo}}},
        {"PrinterConfirm", {int32_t{1}, std::string("stuck")}},
    };
    // By the sandbox's address: libdbus keeps the system-bus address this process first
    // used, which is an earlier test's bus when other tests ran before this one.
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::vector<dlp::dbus::Connection> conns;
    for (int i = 0; i < kConnections; ++i) {
        auto c = dlp::dbus::Connection::OpenPrivateAddress(address ? address : "");
        if (!c) return 101;
        conns.push_back(std::move(*c));
    }
    std::vector<DBusPendingCall*> pending;
    for (int i = 0; i < kConnections * kCallsPerConnection; ++i) {
        const Member& m = mix[static_cast<size_t>(i) % mix.size()];
        auto call = dlp::dbus::Message::MethodCall(e2e::kBusName, e2e::kObjectPath, e2e::kInterface,
                                                   m.name);
        call.Append(m.args);
        DBusPendingCall* p = nullptr;
        if (!dbus_connection_send_with_reply(conns[static_cast<size_t>(i) % conns.size()].get(),
                                             call.get(), &p, 120000) ||
            !p)
            return 102;
        pending.push_back(p);
    }
    for (auto& c : conns) dbus_connection_flush(c.get());
    [[maybe_unused]] ssize_t w = ::write(sent, "x", 1);
    int unanswered = 0;
    for (DBusPendingCall* p : pending) {
        dbus_pending_call_block(p);
        DBusMessage* reply = dbus_pending_call_steal_reply(p);
        // A reply or an error from the daemon; libdbus's own "no reply" (timeout,
        // disconnection) is an error named NoReply or Disconnected.
        const char* name = reply ? dbus_message_get_error_name(reply) : "none";
        if (!reply || (name && (std::strcmp(name, DBUS_ERROR_NO_REPLY) == 0 ||
                                std::strcmp(name, DBUS_ERROR_DISCONNECTED) == 0)))
            ++unanswered;
        if (reply) dbus_message_unref(reply);
        dbus_pending_call_unref(p);
    }
    return std::min(unanswered, 99);
}

}  // namespace

TEST(Flood, UnprivilegedCallersCannotStopOrStarveTheDaemon) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");
    box->WriteFile("/opt/burn-control/burn_switch_status", "1");
    box->WriteFile("/opt/burn-control/burn_strategy.json", "");
    // A FIFO to check, and a print job socket whose backlog is full: a connect to it
    // waits for an accept that never comes.
    const std::string fifo = box->Scratch() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ::chmod(box->Scratch().c_str(), 0755);
    const std::string job = "/opt/print-control/pipes/print_job_stuck";
    box->WriteFile(job, "");
    ::unlink(job.c_str());
    dlp::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, job.c_str(), job.size() + 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.get(), 0), 0);
    ::chmod(job.c_str(), 0666);
    std::vector<dlp::UniqueFd> fillers;
    for (int i = 0; i < 4; ++i) {
        dlp::UniqueFd c(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (::connect(c.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;
        fillers.push_back(std::move(c));
    }
    auto daemon = box->StartDaemon();

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        ::_exit(FloodAsNobody(fifo, pipe[1]));
    }
    ::close(pipe[1]);
    char c;
    if (::read(pipe[0], &c, 1) != 1) {
        int early = 0;
        ::waitpid(child, &early, 0);
        FAIL() << "the flood could not be sent: child status " << WEXITSTATUS(early);
    }
    ::close(pipe[0]);

    // Root's change is answered at once, whatever is pending.
    const auto start = std::chrono::steady_clock::now();
    auto set = e2e::CallControl("SetBurnSwitch", {int32_t{0}});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(set) << set.error().message;
    EXPECT_LT(took, std::chrono::seconds(1));

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "calls left unanswered (100+: the flood could not start)";
    EXPECT_EQ(daemon->Poll(), -1) << "the daemon ended: " << daemon->Stderr();
    auto after = e2e::CallControl("GetBurnSwitch");
    ASSERT_TRUE(after) << after.error().message;
}
