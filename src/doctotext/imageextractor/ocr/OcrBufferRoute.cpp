// The OCR engine's multi-process buffer route: image bytes queued for a run of the
// task-transfer program, the worker that starts the run, and the OCR task socket
// through which the run fetches its image.
#include <memory>

#include "common/LocalSocket.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"
#include "doctotext/tasktransfer/TaskProgram.hpp"
#include "doctotext/tasktransfer/TaskTransferClient.hpp"

namespace dlp::doctotext::ocr {

void OcrService::getTextFromBufferWithContext(std::string_view name, std::string_view bytes,
                                              int64_t size, std::string_view type, void* context) {
    if (!Pool()) return;
    DebugPrint("提取文本: 正在异步并发OCR(buffer)图片...");
    // Without the queue (the mode was switched on after the first Init) the worker
    // reports that the engine is not set up.
    OcrTaskId id = 0;
    if (auto* buffers = BufferTasks()) {
        // Reserved for the run the worker starts: no other run takes it meanwhile.
        id = buffers->AppendReserved(
            {std::make_shared<const std::string>(bytes), size, std::string(type)});
        DebugPrint("OCR(buffer)任务入队成功!");
        DebugPrint("---> OCR(buffer)任务队列容量:", buffers->Capacity(),
                   "已经入队的任务数:", buffers->Length());
    }
    const Status st = Submit([this, id, n = std::string(name), size, t = std::string(type),
                              context] { RecognizeByProgram(id, n, size, t, context); });
    if (!st) {
        if (auto* buffers = BufferTasks(); buffers && id != 0) (void)buffers->Withdraw(id);
        if (DroppedForFullQueue(st, name)) return;
        DebugPrint("提交OCR(buffer)任务到并发池失败:", st.error());
    } else {
        DebugPrint("提交OCR(buffer)任务到并发池成功!");
    }
}

void OcrService::RecognizeByProgram(OcrTaskId id, const std::string& name, int64_t size,
                                    const std::string& type, void* context) {
    auto* buffers = BufferTasks();
    if (!buffers || !Pool()) {
        DebugPrint(kOcrNotEnabled);
        return;
    }
    Stopwatch clock;
    buffers->Starting(id);
    TaskProgramRun run =
        RunTaskProgram({"--socket", ocrSocket_, "--task", std::string(kOcrTaskWord), "--buffer"},
                       [&](pid_t pid) { buffers->Assign(id, pid); });
    // The image was for this run alone: what it did not fetch goes.
    buffers->Withdraw(id);
    if (run.error)
        DebugPrint("执行vudiv-tasktransfer命令处理OCR(buffer)任务出错:", run.err);
    else
        DebugPrint("执行vudiv-tasktransfer命令处理OCR(buffer)任务成功，输出:", run.out);
    const std::string elapsed = clock.Elapsed();
    results_.Push({context, name, size, type, elapsed, std::move(run.out), std::move(run.error)});
    DebugPrint("OCR(buffer)光学字符识别完成，耗时:", elapsed);
}

void OcrService::HandleConnection(int fd, const PeerCredentials& peer) {
    auto* buffers = BufferTasks();
    if (!buffers || !Pool()) {
        DebugPrint(kOcrNotEnabled);
        return;
    }
    DebugPrint("<--- OCR(buffer)任务队列容量:", buffers->Capacity(),
               "已经入队的任务数:", buffers->Length());
    auto task = buffers->TakeFor(peer.pid);
    if (!task) {
        DebugPrint("OCR(buffer)任务出队失败:", task.error());
        return;
    }
    DebugPrint("OCR(buffer)任务出队成功!");
    Stopwatch clock;
    auto written = WriteAll(fd, task->ImageData ? *task->ImageData : std::string_view());
    if (!written)
        DebugPrint("OCR(buffer)任务传输出错:", written.error());
    else
        DebugPrint("OCR(buffer)任务传输完成!", "大小:", *written, "耗时:", clock.Elapsed());
}

}  // namespace dlp::doctotext::ocr
