// dlpctl: the administrator's command line for the DLP control daemon (dlpctl --help).
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "Commands.hpp"
#include "common/ConsoleLine.hpp"

int main(int argc, char** argv) {
    auto cl = dlpctl::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl) {
        dlp::WriteStderrLine("dlpctl: " + cl.error().message + "\nTry 'dlpctl --help'.");
        return dlpctl::kExitUsage;
    }
    return dlpctl::RunCommand(*cl);
}
