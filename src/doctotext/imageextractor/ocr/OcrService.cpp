#include "doctotext/imageextractor/ocr/OcrService.hpp"

#include <cstdlib>
#include <utility>

#include "common/FileIO.hpp"
#include "common/UsableCores.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/imageextractor/ocr/Recognize.hpp"
#include "doctotext/tasktransfer/MultiprocessMode.hpp"
#include "doctotext/tasktransfer/TaskTransferPaths.hpp"

namespace dlp::doctotext::ocr {
namespace {

OcrServiceOptions MachineOptions() {
    OcrServiceOptions o;
    o.cpus = dlp::UsableCores();
    return o;
}

}  // namespace

size_t OcrPoolSize(unsigned cpus) {
    // Widening before the addition keeps it from wrapping where size_t is wider than unsigned. 8
    // CPUs give 4, 5 give 3, 1 gives 1, and 0 (the count is unknown) gives 0.
    return (static_cast<size_t>(cpus) + 1) / 2;
}

OcrService& OcrService::Instance() {
    // Built on the first call; the language makes concurrent first calls wait for that one
    // construction.
    static OcrService service(MachineOptions());
    return service;
}

// Members initialise in declaration order, so poolSize_ must stay declared before options_, which
// is moved from the same argument, and before results_, which takes its capacity from it.
OcrService::OcrService(OcrServiceOptions options)
    : poolSize_(OcrPoolSize(options.cpus)), options_(std::move(options)), results_(poolSize_) {}

OcrService::~OcrService() {
    Shutdown();
}

void OcrService::Shutdown() {
    // Connections and workers use the queues and the counter: they end first.
    server_.reset();
    if (poolOwner_) poolOwner_->Release(ElasticPool::Queued::Abandon);
}

Status OcrService::Init() {
    DebugPrint("初始化OCR引擎...");
    multiProcess_.store(ParseSwitchValue(std::getenv(kMultiprocessEnvVar)),
                        std::memory_order_relaxed);
    Status started;
    std::call_once(once_, [&] { started = InitOnce(); });
    if (!started) return started;
    DebugPrint("完成OCR引擎初始化!");
    return {};
}

Status OcrService::InitOnce() {
    const bool multiProcess = MultiProcess();
    if (multiProcess) {
        fileTasksOwner_ = std::make_unique<TaskQueue<OcrFileTask>>();
        fileTasks_.store(fileTasksOwner_.get(), std::memory_order_release);
        DebugPrint("\t创建OCR(file)任务队列成功!",
                   "OCR任务队列初始容量:", fileTasksOwner_->Capacity());
        bufferTasksOwner_ = std::make_unique<TaskQueue<OcrBufferTask>>();
        bufferTasks_.store(bufferTasksOwner_.get(), std::memory_order_release);
        DebugPrint("\t创建OCR(buffer)任务队列成功!",
                   "OCR任务队列初始容量:", bufferTasksOwner_->Capacity());
    }
    // As many tasks may wait for a worker as there are workers.
    auto pool = ElasticPool::Create(poolSize_, options_.idleTimeout, poolSize_);
    if (!pool) {
        DebugPrint("\t创建OCR并发池失败:", pool.error());
        return Fail("创建OCR并发池失败!");
    }
    poolOwner_ = std::move(*pool);
    pool_.store(poolOwner_.get(), std::memory_order_release);
    DebugPrint("\t创建OCR并发池成功!");
    if (multiProcess) {
        // The OCR task socket, through which the task-transfer program fetches images.
        server_ = std::make_unique<TaskServer>(
            "\t创建OCR(buffer)任务传输服务端监听器出错:",
            "\t创建OCR(buffer)任务传输服务端监听器成功!",
            [this](int fd, const PeerCredentials& peer) { HandleConnection(fd, peer); });
        ocrSocket_ =
            options_.ocrSocket.empty() ? CurrentTaskTransferPaths().ocrSocket : options_.ocrSocket;
        server_->Start(ocrSocket_);
    }
    return {};
}

void OcrService::Destroy() {
    if (MultiProcess()) {
        // The mode can be on while the queues are null, since each Init rereads the variable but
        // the queues are created only in the first.
        const auto* files = FileTasks();
        DebugPrint("OCR(file)任务队列容量:", files ? files->Capacity() : 0,
                   "已经入队的任务数:", files ? files->Length() : 0);
        const auto* buffers = BufferTasks();
        DebugPrint("OCR(buffer)任务队列容量:", buffers ? buffers->Capacity() : 0,
                   "已经入队的任务数:", buffers ? buffers->Length() : 0);
    }
    const ElasticPool* pool = Pool();
    DebugPrint("OCR并发池运行中的任务数:", pool ? pool->Running() : 0);
    DebugPrint("OCR并发池容量:", pool ? pool->Cap() : 0);
}

Status OcrService::Submit(std::function<void()> body) {
    ElasticPool* pool = Pool();
    if (!pool) return Fail("pool closed");
    counter_.Add();
    // Counted down when the pool lets go of the task: after it ran, however it ended,
    // or unrun (refused, or dropped by Shutdown).
    std::shared_ptr<void> done(nullptr, [this](void*) { counter_.WgCounterDecrement(); });
    return pool->TrySubmit([body = std::move(body), done = std::move(done)] { body(); });
}

bool OcrService::DroppedForFullQueue(const Status& st, std::string_view name) {
    if (st || st.error().message != kPoolBusy) return false;
    dropped_.fetch_add(1, std::memory_order_relaxed);
    DebugPrint(kOcrQueueFull, name);
    return true;
}

namespace {

// The image file as the task will read it: the caller's, or path opened now.
UniqueFd ImageFile(std::string_view path, std::optional<UniqueFd> file) {
    if (file) return std::move(*file);
    auto opened = OpenRegularFile(path);
    return opened ? std::move(*opened) : UniqueFd();
}

}  // namespace

void OcrService::GetTextFromFile(std::string_view path, int64_t size, std::string_view type,
                                 std::optional<UniqueFd> file) {
    if (!Pool()) return;
    DebugPrint("提取文本: 正在异步并发OCR(file)图片...");
    // The task runs after the extraction returns: it holds the image's descriptor.
    auto held = std::make_shared<const UniqueFd>(ImageFile(path, std::move(file)));
    const Status st = Submit([this, p = std::string(path), size, t = std::string(type), held] {
        RecognizeFile(p, size, t, *held);
    });
    if (DroppedForFullQueue(st, path)) return;
    if (!st)
        DebugPrint("提交OCR(file)任务", path, "到并发池失败:", st.error());
    else
        DebugPrint("提交OCR(file)任务", path, "到并发池成功!");
}

void OcrService::GetTextFromBuffer(std::string_view name, std::string_view bytes, int64_t size,
                                   std::string_view type) {
    if (!Pool()) return;
    DebugPrint("提取文本: 正在异步并发OCR(buffer)图片...");
    const Status st = Submit([this, n = std::string(name), b = std::string(bytes), size,
                              t = std::string(type)] { RecognizeBuffer(n, b, size, t); });
    if (DroppedForFullQueue(st, name)) return;
    if (!st)
        DebugPrint("提交OCR(buffer)任务到并发池失败:", st.error());
    else
        DebugPrint("提交OCR(buffer)任务到并发池成功!");
}

void OcrService::getTextFromFileWithContext(std::string_view path, int64_t size,
                                            std::string_view type, void* context,
                                            std::optional<UniqueFd> file) {
    if (!Pool()) return;
    DebugPrint("提取文本: 正在异步并发OCR(file)图片...");
    // Without the queue (the mode was switched on after the first Init) the worker
    // reports that the engine is not set up.
    OcrTaskId id = 0;
    if (auto* files = FileTasks()) {
        OcrFileTask task{std::string(path), size, std::string(type),
                         std::make_shared<const UniqueFd>(ImageFile(path, std::move(file)))};
        const std::string shown = ToString(task);
        id = files->Append(std::move(task));
        DebugPrint("OCR(file)任务:", shown, "入队成功!");
        DebugPrint("---> OCR(file)任务队列容量:", files->Capacity(),
                   "已经入队的任务数:", files->Length());
    }
    const Status st = Submit([this, id, context] { RecognizeByCommand(id, context); });
    if (!st) {
        // No worker will take it.
        if (auto* files = FileTasks(); files && id != 0) (void)files->Take(id);
        if (DroppedForFullQueue(st, path)) return;
        DebugPrint("提交OCR(file)任务", path, "到并发池失败:", st.error());
    } else {
        DebugPrint("提交OCR(file)任务", path, "到并发池成功!");
    }
}

void OcrService::RecognizeFile(const std::string& path, int64_t size, const std::string& type,
                               const UniqueFd& file) {
    if (!Pool()) {
        DebugPrint(kOcrNotEnabled);
        return;
    }
    OcrRecognition r = RecognizeImageDescriptor(file.get(), path);
    results_.Push({nullptr, path, size, type, r.elapsed, std::move(r.text), std::move(r.error)});
    DebugPrint("OCR(file)光学字符识别完成，耗时:", r.elapsed);
}

void OcrService::RecognizeBuffer(const std::string& name, const std::string& bytes, int64_t size,
                                 const std::string& type) {
    if (!Pool()) {
        DebugPrint(kOcrNotEnabled);
        return;
    }
    // The recogniser takes the length from bytes; size is only carried through to the result.
    OcrRecognition r = RecognizeImageBytes(bytes);
    results_.Push({nullptr, name, size, type, r.elapsed, std::move(r.text), std::move(r.error)});
    DebugPrint("OCR(buffer)光学字符识别完成，耗时:", r.elapsed);
}

namespace {

// The command on the task's image, read from its descriptor (bounded) and checked
// for size before the program decodes it.
TaskProgramRun RunCommandOn(const OcrFileTask& task, const std::string& program) {
    TaskProgramRun run;
    const int fd = task.Image ? task.Image->get() : -1;
    bool tooLarge = false;
    auto bytes = fd >= 0 ? ReadAllAt(fd, 0, task.ImagePath, kMaxImageFileBytes, &tooLarge)
                         : Result<std::string>(Fail("cannot read the image " + task.ImagePath));
    if (!bytes || tooLarge) {
        run.error = bytes ? Error("cannot read the image " + task.ImagePath) : bytes.error();
        return run;
    }
    if (auto fits = CheckImageBounds(*bytes, task.ImagePath); !fits) {
        run.error = fits.error();
        return run;
    }
    return RunTesseractCommand(*bytes, program);
}

}  // namespace

void OcrService::RecognizeByCommand(OcrTaskId id, void* context) {
    auto* files = FileTasks();
    if (!files || !Pool()) {
        DebugPrint(kOcrNotEnabled);
        return;
    }
    DebugPrint("<--- OCR(file)任务队列容量:", files->Capacity(),
               "已经入队的任务数:", files->Length());
    auto task = files->Take(id);
    if (!task) {
        DebugPrint("OCR(file)任务:", "<nil>", "出队失败:", task.error());
        return;
    }
    DebugPrint("OCR(file)任务:", ToString(*task), "出队成功!");
    Stopwatch clock;
    TaskProgramRun run = RunCommandOn(*task, options_.tesseractProgram);
    if (run.error)
        DebugPrint("执行Tesseract命令出错:", run.err);
    else
        DebugPrint("执行Tesseract命令成功，输出:", run.out);
    const std::string elapsed = clock.Elapsed();
    results_.Push({context, std::move(task->ImagePath), task->ImageSize, std::move(task->ImageType),
                   elapsed, std::move(run.out), std::move(run.error)});
    DebugPrint("OCR(file)光学字符识别完成，耗时:", elapsed);
}

}  // namespace dlp::doctotext::ocr
