#include "doctotext/tasktransfer/TaskProgram.hpp"

#include "common/ChildProcess.hpp"
#include "doctotext/extractor_interface/Extraction.hpp"
#include "doctotext/tasktransfer/TaskTransferPaths.hpp"

namespace dlp::doctotext {

TaskProgramRun RunHelperProgram(const std::vector<std::string>& argv,
                                const std::function<void(pid_t)>& onStarted, int stdinFd) {
    ChildOptions options;
    options.stderrTo = ChildStderr::Capture;
    options.deadline = kTaskProgramDeadline;
    // A document's text is held whole, as the in-process readers would hold it.
    options.maxOutput = static_cast<size_t>(kMaxMemberOutput);
    options.onStarted = onStarted;
    options.stdinFd = stdinFd;
    TaskProgramRun run;
    auto child = RunChild(argv, options);
    if (!child) {
        run.error = child.error().error;
        return run;
    }
    run.out = std::move(child->out);
    run.err = std::move(child->err);
    if (auto ok = child->Check(); !ok) {
        run.error = ok.error();
        run.out.clear();
    }
    return run;
}

TaskProgramRun RunTaskProgram(const std::vector<std::string>& args,
                              const std::function<void(pid_t)>& onStarted) {
    std::vector<std::string> argv{CurrentTaskTransferPaths().program};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunHelperProgram(argv, onStarted);
}

}  // namespace dlp::doctotext
