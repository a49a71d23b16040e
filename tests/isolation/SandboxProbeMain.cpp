// The tests' stand-in for `dlp-extract-worker --probe WHAT [ARG]`: confines itself with
// the worker's policy, then makes the one attempt. Exit codes: 0 refused, 1 allowed,
// 2 bad usage, 3 the sandbox could not be entered. What EnterSandbox applied goes to
// standard error.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "isolation/Sandbox.hpp"
#include "isolation/SandboxProbe.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s WHAT [ARG]\n", argv[0]);
        return 2;
    }
    dlp::isolation::SandboxReport report;
    if (auto entered = dlp::isolation::EnterSandbox(dlp::isolation::DefaultWorkerPolicy(), &report);
        !entered) {
        std::fprintf(stderr, "sandbox: %s\n", entered.error().what().c_str());
        return 3;
    }
    std::fprintf(stderr, "sandbox: %s\n", report.Text().c_str());
    int rc = dlp::isolation::RunSandboxProbe(argv[1], argc == 3 ? argv[2] : std::string_view());
    std::fflush(stdout);
    std::fflush(stderr);
    // Without the exit handlers: LeakSanitizer's, in a sanitizer build, would ptrace the
    // process, which the filter refuses.
    ::_exit(rc);
}
