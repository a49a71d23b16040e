// Round trips per second of GetBurnSwitch on a private system bus, from 1 and from 8
// concurrent clients, beside the same bus's own org.freedesktop.DBus.GetId measured in the
// same run. The ratio (ours / bus) shows what the daemon adds to a bare bus round trip.
// The same again while 200 calls are pending in the daemon, each blocked on a print job
// socket that never accepts.
// Runs as root: the daemon's /opt is a private tmpfs in a mount namespace of its own.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dbus/Connection.hpp"

namespace fs = std::filesystem;
using dlp::dbus::Connection;
using dlp::dbus::Message;

namespace {

constexpr double kSecondsPerRun = 2.0;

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

// Calls per second over all clients, each on its own connection.
double rate(const std::string& address, bool daemon, int clients) {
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
    return static_cast<double>(total) / secs;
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
    for (int clients : {1, 8}) {
        double ours = rate(address, true, clients);
        double bus_ = rate(address, false, clients);
        std::printf("%-8d %18.0f %18.0f %8.2f  %s\n", clients, ours, bus_, ours / bus_, label);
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
    pid_t bus = spawn({"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork",
                       "--print-address=" + std::to_string(fds[1])},
                      "", fds[1]);
    ::close(fds[1]);
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
    }
    ::close(fds[0]);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    pid_t daemon = spawn({std::string(DLP_BINARY_DIR) + "/dlp-transcontrol", "-debug=false"}, dir);

    auto probe = Connection::OpenPrivateAddress(address);
    for (int i = 0; i < 500 && probe &&
                    !dbus_bus_name_has_owner(probe->get(), "com.tarvo.dlp.TransControl", nullptr);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::printf("%-8s %18s %18s %8s\n", "clients", "GetBurnSwitch/s", "bus GetId/s", "ratio");
    printRates(address, "");

    stuckPrintJobSocket("/opt/print-control/pipes/print_job_stuck");
    auto blocker = Connection::OpenPrivateAddress(address);
    std::vector<DBusPendingCall*> pending;
    for (int i = 0; blocker && i < 200; ++i) {
        Message call =
            Message::MethodCall("com.tarvo.dlp.TransControl", "/com/tarvo/dlp/TransControl",
                                "com.tarvo.dlp.TransControlInterface", "PrinterConfirm");
        call.Append({int32_t{1}, std::string("stuck")});
        DBusPendingCall* p = nullptr;
        dbus_connection_send_with_reply(blocker->get(), call.get(), &p, -1);
        pending.push_back(p);
    }
    if (blocker) dbus_connection_flush(blocker->get());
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
