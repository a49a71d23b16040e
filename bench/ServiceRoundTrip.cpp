// Round trips per second of GetBurnSwitch on a private system bus, from 1 and from 8
// concurrent clients, beside the same bus's own org.freedesktop.DBus.GetId measured in the
// same run: 5 rounds, ours and the bus's alternating, each figure the median of its rounds
// and the ratio (our rate / the bus's rate) the median of the rounds' ratios. It shows
// what the daemon adds to a bare bus round trip. Beside the rates, the CPU time per call
// of the bus, of the daemon and of the clients (medians too) shows where a round trip's
// cost lies: a call to the daemon is routed by the bus twice (call and reply), GetId once.
// The same again while 200 calls are pending in the daemon, each blocked on a print job
// socket that never accepts.
// Runs as root: the daemon's /opt is a private tmpfs in a mount namespace of its own.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "dbus/Connection.hpp"

namespace fs = std::filesystem;
using dlp::dbus::Connection;
using dlp::dbus::Message;

namespace {

constexpr double kSecondsPerRun = 1.0;
constexpr int kRounds = 5;

pid_t spawn(std::vector<std::string> argv, const std::string& cwd, int keepFd = -1) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) ::close(fd);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

Message makeCall(bool daemon) {
    return daemon ? Message::MethodCall("com.tarvo.dlp.TransControl", "/com/tarvo/dlp/TransControl",
                                        "com.tarvo.dlp.TransControlInterface", "GetBurnSwitch")
                  : Message::MethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "GetId");
}

// The processes measured beside the clients.
pid_t busPid = -1, daemonPid = -1;

// User and system CPU seconds of a process so far (0 when it cannot be read).
double cpuOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // state ... cmajflt
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Run {
    double perSecond;
    // CPU microseconds per call
    double bus, daemon, clients;
};

// Calls per second over all clients, each on its own connection.
Run rate(const std::string& address, bool daemon, int clients) {
    const double bus0 = cpuOf(busPid), daemon0 = cpuOf(daemonPid),
                 self0 = dlp::bench::CpuSeconds(RUSAGE_SELF);
    std::atomic<long> total{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kSecondsPerRun);
    auto t0 = std::chrono::steady_clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            auto conn = Connection::OpenPrivateAddress(address);
            if (!conn) {
                failed = true;
                return;
            }
            Message call = makeCall(daemon);
            long n = 0;
            while (std::chrono::steady_clock::now() < deadline) {
                auto reply = conn->Call(call);
                if (!reply || reply->IsError()) {
                    failed = true;
                    return;
                }
                ++n;
            }
            total += n;
        });
    for (auto& t : threads) t.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (failed) {
        std::fprintf(stderr, "a call failed\n");
        std::exit(1);
    }
    const double calls = std::max(1.0, static_cast<double>(total)), perCall = 1e6 / calls;
    return {static_cast<double>(total) / secs, (cpuOf(busPid) - bus0) * perCall,
            (cpuOf(daemonPid) - daemon0) * perCall,
            (dlp::bench::CpuSeconds(RUSAGE_SELF) - self0) * perCall};
}

// A print job socket whose backlog is full: a connect to it waits for an accept that
// never comes. The descriptors stay open for the process's life.
void stuckPrintJobSocket(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 0) != 0) {
        std::fprintf(stderr, "cannot listen on %s\n", path.c_str());
        std::exit(1);
    }
    for (int i = 0; i < 4; ++i) {
        int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;
    }
}

void printRates(const std::string& address, const char* label) {
    using dlp::bench::Median;
    for (int clients : {1, 8}) {
        std::vector<Run> ours, bus;
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(rate(address, true, clients));
            bus.push_back(rate(address, false, clients));
            ratios.push_back(ours.back().perSecond / bus.back().perSecond);
        }
        auto median = [](const std::vector<Run>& runs, double Run::*field) {
            std::vector<double> v;
            for (const Run& r : runs) v.push_back(r.*field);
            return Median(v);
        };
        std::printf("%-8d %16.0f %12.0f %6.2f   %5.1f %5.1f %5.1f   %5.1f %5.1f  %s\n", clients,
                    median(ours, &Run::perSecond), median(bus, &Run::perSecond), Median(ratios),
                    median(ours, &Run::bus), median(ours, &Run::daemon),
                    median(ours, &Run::clients), median(bus, &Run::bus), median(bus, &Run::clients),
                    label);
    }
}

}  // namespace

int main() {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/opt", "tmpfs", 0, nullptr) != 0) {
        std::fprintf(stderr, "needs root and a private mount namespace\n");
        return 2;
    }
    fs::create_directories("/opt/burn-control");
    std::ofstream("/opt/burn-control/burn_switch_status") << "1";

    char tmpl[] = "/tmp/dlp-bench-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    fs::create_directories(dir + "/logs");
    std::string socket = dir + "/bus", address = "unix:path=" + socket;
    std::ofstream(dir + "/bus.conf") << "<busconfig><type>system</type><listen>" << address
                                     << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                        "<allow user=\"*\"/><allow own=\"*\"/>"
                                        "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                        "<allow receive_sender=\"*\"/></policy></busconfig>";
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const pid_t bus = spawn({"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork",
                             "--print-address=" + std::to_string(fds[1])},
                            "", fds[1]);
    ::close(fds[1]);
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
    }
    ::close(fds[0]);
    busPid = bus;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    const pid_t daemon =
        spawn({std::string(DLP_BINARY_DIR) + "/dlp-transcontrol", "-debug=false"}, dir);

    daemonPid = daemon;
    auto probe = Connection::OpenPrivateAddress(address);
    for (int i = 0; i < 500 && probe &&
                    !dbus_bus_name_has_owner(probe->get(), "com.tarvo.dlp.TransControl", nullptr);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::printf("median of %d alternating rounds of %.0f s; ratio = our rate / the bus's rate\n",
                kRounds, kSecondsPerRun);
    std::printf("%-8s %16s %12s %6s   %-17s   %-11s\n", "", "", "", "", "CPU us/call, ours",
                "GetId");
    std::printf("%-8s %16s %12s %6s   %5s %5s %5s   %5s %5s\n", "clients", "GetBurnSwitch/s",
                "bus GetId/s", "ratio", "bus", "dlp", "cli", "bus", "cli");
    printRates(address, "");

    stuckPrintJobSocket("/opt/print-control/pipes/print_job_stuck");
    // Two connections of 100 calls each: the bus lets one connection wait on at most 128
    // replies, and answers the calls past that with an error at once.
    std::optional<Connection> blockers[2];
    for (auto& b : blockers)
        if (auto c = Connection::OpenPrivateAddress(address)) b.emplace(std::move(*c));
    std::vector<DBusPendingCall*> pending;
    for (int i = 0; i < 200; ++i) {
        auto& blocker = blockers[i % 2];
        if (!blocker) continue;
        Message call =
            Message::MethodCall("com.tarvo.dlp.TransControl", "/com/tarvo/dlp/TransControl",
                                "com.tarvo.dlp.TransControlInterface", "PrinterConfirm");
        call.Append({int32_t{1}, std::string("stuck")});
        DBusPendingCall* p = nullptr;
        dbus_connection_send_with_reply(blocker->get(), call.get(), &p, -1);
        pending.push_back(p);
    }
    for (auto& b : blockers)
        if (b) dbus_connection_flush(b->get());
    printRates(address, "(200 calls pending)");
    for (DBusPendingCall* p : pending)
        if (p) dbus_pending_call_unref(p);
    ::kill(daemon, SIGKILL);
    ::kill(bus, SIGKILL);
    ::waitpid(daemon, nullptr, 0);
    ::waitpid(bus, nullptr, 0);
    fs::remove_all(dir);
    return 0;
}
