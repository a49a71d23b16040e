#include "doctotext/tasktransfer/DocumentTaskRoute.hpp"

#include <memory>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/DocumentFrame.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/tasktransfer/DocumentTasks.hpp"
#include "doctotext/tasktransfer/TaskProgram.hpp"
#include "doctotext/tasktransfer/TaskTransferPaths.hpp"

namespace dlp::doctotext {
namespace {

std::string Text(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string s(a);
    s.append(b).append(c);
    return s;
}

// The run's messages; the text is the output of a run that succeeded.
TextResult Finish(const DocumentTaskKind& kind, std::string_view form, TaskProgramRun run,
                  const Stopwatch& clock) {
    const std::string what = Text("执行vudiv-tasktransfer命令处理", kind.label, form);
    if (run.error)
        DebugPrint(what + "任务出错:", run.err);
    else
        DebugPrint(what + "任务成功，输出:", run.out);
    return {std::move(run.out), clock.Elapsed()};
}

}  // namespace

TextResult RunDocumentFileTask(DocumentTask task, const Source& source) {
    const DocumentTaskKind& kind = KindOf(task);
    Announce(kind.announcement, SourceKind::File);
    Stopwatch clock;
    auto run = RunTaskProgram({"--socket", CurrentTaskTransferPaths().documentSocket, "--task",
                               std::string(kind.word), "--file", std::string(source.name)});
    return Finish(kind, "(file)", std::move(run), clock);
}

TextResult RunDocumentBufferTask(DocumentTask task, const Source& source) {
    const DocumentTaskKind& kind = KindOf(task);
    Announce(kind.announcement, SourceKind::Buffer);
    auto& queue = DocumentTasks::Instance().Queue(task);
    const auto id = queue.AppendPending({std::make_shared<const std::string>(source.Bytes()),
                                         source.size, std::string(source.mimeType)});
    DebugPrint(Text(kind.routeQueueLabel, "文档任务入队成功!"));
    DebugPrint(Text("---> ", kind.routeQueueLabel, "文档任务队列容量:"), queue.Capacity(),
               "已经入队的任务数:", queue.Length());
    Stopwatch clock;
    auto run = RunTaskProgram({"--socket", CurrentTaskTransferPaths().documentSocket, "--task",
                               std::string(kind.word), "--buffer"},
                              [&](pid_t pid) { queue.Assign(id, pid); });
    // The document was for this run alone: what it did not fetch goes.
    queue.Withdraw(id);
    return Finish(kind, "(buffer)", std::move(run), clock);
}

}  // namespace dlp::doctotext
