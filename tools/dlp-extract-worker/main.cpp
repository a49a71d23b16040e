// dlp-extract-worker: reads files for the keyword check in a confined process of its
// own. The daemon (or dlp-extract --isolate) starts it with its socket as descriptor 3;
// it confines itself before it reads anything, says it is ready, and checks the files
// it is handed until the socket closes.
//
//   dlp-extract-worker [--address-space BYTES]        serve on descriptor 3
//   dlp-extract-worker --probe WHAT [ARG]             confine, then try one forbidden thing
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "doctotext/DocToText.hpp"
#include "doctotext/engines/EngineModuleFolder.hpp"
#include "doctotext/engines/EngineModules.hpp"
#include "isolation/Sandbox.hpp"
#include "isolation/SandboxProbe.hpp"
#include "isolation/WorkerProcess.hpp"
#include "isolation/WorkerServer.hpp"

namespace {

void OutOfMemory() {
    // Nothing more can be allocated: the exit status says why.
    static const char line[] = "dlp-extract-worker: out of memory\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line, sizeof line - 1);
    ::_exit(dlp::isolation::kExitOutOfMemory);
}

[[noreturn]] void Usage() {
    std::fputs(
        "usage: dlp-extract-worker [--address-space BYTES]\n"
        "       dlp-extract-worker --probe WHAT [ARG]\n",
        stderr);
    ::_exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace dlp::isolation;
    std::set_new_handler(OutOfMemory);

    SandboxPolicy policy = DefaultWorkerPolicy();
    // The engines load on the first PDF or image, from a folder the sandbox must let
    // the worker read.
    // The modules' files are opened before the account changes too: their folder may be
    // one only root enters (a source tree under /root).
    const std::string& modules = dlp::doctotext::EngineModuleFolder();
    if (!modules.empty()) {
        policy.readable.push_back(modules);
        policy.preopen = {modules + "/" + dlp::engines::kPdfModuleName,
                          modules + "/" + dlp::engines::kOcrModuleName};
    }
    std::string_view probe, probeArg;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--address-space" && i + 1 < argc) {
            char* end = nullptr;
            policy.addressSpace = std::strtoull(argv[++i], &end, 10);
            if (!end || *end) Usage();
        } else if (a == "--probe" && i + 1 < argc) {
            probe = argv[++i];
            if (i + 1 < argc) probeArg = argv[++i];
        } else {
            Usage();
        }
    }

    SandboxReport report;
    if (auto confined = EnterSandbox(policy, &report); !confined) {
        std::fprintf(stderr, "dlp-extract-worker: %s\n", confined.error().message.c_str());
        ::_exit(1);
    }
    if (report.preopened.size() == 2)
        dlp::doctotext::UseOpenedEngineModules(report.preopened[0], report.preopened[1]);
    if (!probe.empty()) {
        std::fflush(stdout);
        ::_exit(RunSandboxProbe(probe, probeArg));
    }

    // Images are not recognised here: the check reads no recognised text.
    (void)dlp::doctotext::Init(dlp::doctotext::ImageText::Skip);
    FrameChannel channel{dlp::UniqueFd(kWorkerSocketFd)};
    const int rc = ServeChecks(channel, report.Text());
    std::fflush(stdout);
    // No exit handlers: nothing is left to release that the kernel does not.
    ::_exit(rc);
}
