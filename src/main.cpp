// dlp-transcontrol: the DLP control daemon.
#include <pthread.h>
#include <signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "Interface/DBusInterface.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Repositories/CheckWorkers.hpp"
#include "Interface/Repositories/SettingsService.hpp"
#include "Interface/Repositories/SwitchStatus.hpp"
#include "Monitor/RunTasks.hpp"
#include "common/ConsoleLine.hpp"
#include "common/StandardDescriptors.hpp"

namespace {

struct Options {
    bool debug = false;
};

constexpr std::string_view kDebugUsage = "enable debug mode (true/false)";

[[noreturn]] void usageExit(const char* prog, const std::string& error, int status) {
    dlp::WriteStderrLine((error.empty() ? "" : error + "\n") + "Usage of " + prog +
                         ":\n  -debug value\n    \t" + std::string(kDebugUsage));
    std::exit(status);
}

// One option, -debug (or --debug), taking true or false as -debug=V or -debug V.
// Parsing stops at the first argument that is not an option, or after "--".
Options parseOptions(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') break;
        if (arg == "--") break;
        std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
        std::optional<std::string_view> value;
        if (auto eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "h" || name == "help") usageExit(argv[0], "", 0);
        if (name != "debug")
            usageExit(argv[0], "flag provided but not defined: -" + std::string(name), 2);
        if (!value) {
            if (i + 1 >= argc) usageExit(argv[0], "flag needs an argument: -debug", 2);
            value = argv[++i];
        }
        if (*value != "true" && *value != "false")
            usageExit(argv[0],
                      "invalid value \"" + std::string(*value) +
                          "\" for flag -debug: invalid debug value: " + std::string(*value),
                      2);
        opt.debug = *value == "true";
    }
    return opt;
}

}  // namespace

int main(int argc, char** argv) {
    dlp::EnsureStandardDescriptors();
    Options opt = parseOptions(argc, argv);
    dlp::GlobalLogger::Set(dlp::Logger{"init", "", opt.debug});

    // SIGHUP reloads the settings. It is blocked before any thread starts, so that every
    // thread inherits the mask and only main takes it, in sigwait below.
    sigset_t reload;
    sigemptyset(&reload);
    sigaddset(&reload, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &reload, nullptr);
    // A broken settings file is logged and leaves the defaults in force.
    (void)dlp::DaemonSettings().Load();

    // The service and monitor threads are owned here: main never returns, and letting
    // go of them would stop and join them.
    const std::jthread service(dlp::DBusInterface);

    if (auto reset = dlp::ResetStatus(); !reset)
        dlp::WriteStdoutLine("重置状态失败：" + reset.error().message);

    const std::jthread monitor = dlp::RunTasks();
    // The extraction workers are started before a check needs them, and again after a
    // reload that changed their settings.
    const auto prestart = [] { dlp::CheckWorkers(*dlp::DaemonSettings().Current())->Prestart(); };
    prestart();
    for (;;) {
        int sig = 0;
        if (sigwait(&reload, &sig) == 0 && sig == SIGHUP) {
            (void)dlp::DaemonSettings().Reload();
            prestart();
        }
    }
}
