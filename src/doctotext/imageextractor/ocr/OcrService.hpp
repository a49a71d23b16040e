#pragma once
// The process-wide state of the OCR engine, in one object: the worker pool, the
// result queue, the wait counter and, in multi-process mode, the file and buffer
// task queues. The operations of OcrEngine submit work here and return at once;
// the workers deliver their results to the result queue.
//
// Init may be called for every request and Destroy after every file, while other
// threads are extracting: the pool and queues are created once, on the first Init,
// and live as long as the object (idle workers retire by themselves), so neither
// call cuts off a running extraction or leaves the engine dead for later calls.
// Handing an image over never waits: the pool runs up to PoolSize() tasks and holds
// as many more waiting for a worker; past that an image is dropped (announced by
// kOcrQueueFull), since no caller waits for recognised text.
//
// Shutdown, which a process calls before it ends, stops the pool for good: exit
// handlers free Tesseract's shared data, which a recognition still running would
// use. The destructor does the same.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/ElasticPool.hpp"
#include "common/Error.hpp"
#include "common/LocalSocket.hpp"
#include "common/UniqueFd.hpp"
#include "doctotext/imageextractor/ocr/OcrBufferTask.hpp"
#include "doctotext/imageextractor/ocr/OcrFileTask.hpp"
#include "doctotext/imageextractor/ocr/OcrResultQueue.hpp"
#include "doctotext/imageextractor/ocr/OcrWaitCounter.hpp"
#include "doctotext/imageextractor/ocr/TesseractCommand.hpp"
#include "doctotext/tasktransfer/TaskQueue.hpp"
#include "doctotext/tasktransfer/TaskServer.hpp"

namespace dlp::doctotext::ocr {

using OcrTaskId = TaskQueue<OcrFileTask>::Id;

// What a worker or a connection prints when the engine was not set up for it.
inline constexpr std::string_view kOcrNotEnabled =
    "未设置OCR引擎开关，或已设置OCR引擎开关但未启用OCR引擎，请做检查!";

// Printed with the image's name when an image is dropped because every worker is
// busy and the waiting tasks fill the pool's queue.
inline constexpr std::string_view kOcrQueueFull = "OCR任务队列已满，丢弃:";

// Workers of the pool and capacity of the result queue: half the CPUs, rounded up
// ((cpus + 1) / 2), since each recognition keeps a core busy.
size_t OcrPoolSize(unsigned cpus);

struct OcrServiceOptions {
    unsigned cpus = 0;  // Instance() takes the cores it may use (UsableCores)
    std::chrono::milliseconds idleTimeout = kPoolIdleTimeout;
    std::string tesseractProgram = kTesseractProgram;  // the command route's program
    std::string ocrSocket;  // the OCR task socket; empty: the process's (TaskTransferPaths)
};

class OcrService {
  public:
    // The one instance the library uses.
    static OcrService& Instance();

    // Tests make their own, with options of their choice.
    explicit OcrService(OcrServiceOptions options);
    ~OcrService();
    OcrService(const OcrService&) = delete;
    OcrService& operator=(const OcrService&) = delete;

    // Reads USE_MULTIPROCESS_MODE (every call), then creates the task queues (in
    // multi-process mode) and the pool, once. Returns the pool's creation error on
    // the call that tried.
    Status Init();
    // Reports the queues and the pool; releases nothing.
    void Destroy();
    // Refuses every image from now on, drops those waiting for a worker, lets the
    // running recognitions finish and joins the workers; stops the OCR task socket.
    // Idempotent; never from a pool task.
    void Shutdown();

    bool MultiProcess() const { return multiProcess_.load(std::memory_order_relaxed); }

    // The plain forms: in-process recognition submitted to the pool (nothing when
    // the pool does not exist). The buffer form copies the bytes. The file form reads
    // the image open as file (the task owns it; an empty one is a file that could not
    // be opened); without one, path is opened here, on the caller's thread: a task
    // never opens a path.
    void GetTextFromFile(std::string_view path, int64_t size, std::string_view type,
                         std::optional<UniqueFd> file = std::nullopt);
    void GetTextFromBuffer(std::string_view name, std::string_view bytes, int64_t size,
                           std::string_view type);
    // The multi-process file form: the task is queued in the file task queue and a
    // worker runs the `tesseract` command on the image read from file (opened from
    // path here when not given, as above); its result carries the context.
    void getTextFromFileWithContext(std::string_view path, int64_t size, std::string_view type,
                                    void* context, std::optional<UniqueFd> file = std::nullopt);
    // The multi-process buffer form: the bytes are queued for a run of the
    // task-transfer program, which a worker starts and which fetches them over the
    // OCR task socket; its output is the result's text, with the context.
    void getTextFromBufferWithContext(std::string_view name, std::string_view bytes, int64_t size,
                                      std::string_view type, void* context);

    // One connection of the OCR task socket: the oldest image queued for the peer's
    // run (nothing is read from it), then the end of the stream.
    void HandleConnection(int fd, const PeerCredentials& peer);

    OcrResultQueue& Results() { return results_; }
    OcrWaitCounter& Counter() { return counter_; }
    // Images dropped so far because the pool's queue was full.
    size_t DroppedTasks() const { return dropped_.load(std::memory_order_relaxed); }
    // Null until Init creates them.
    ElasticPool* Pool() const { return pool_.load(std::memory_order_acquire); }
    TaskQueue<OcrFileTask>* FileTasks() const { return fileTasks_.load(std::memory_order_acquire); }
    TaskQueue<OcrBufferTask>* BufferTasks() const {
        return bufferTasks_.load(std::memory_order_acquire);
    }
    size_t PoolSize() const { return poolSize_; }

  private:
    Status InitOnce();
    // Hands body to the pool without waiting, counted by the wait counter until it has
    // run or been dropped; the error when the pool refused it (kPoolBusy: full).
    Status Submit(std::function<void()> body);
    // Whether st is the refusal of a full pool; counts and announces the drop of name.
    bool DroppedForFullQueue(const Status& st, std::string_view name);
    // Worker bodies.
    void RecognizeFile(const std::string& path, int64_t size, const std::string& type,
                       const UniqueFd& file);
    void RecognizeBuffer(const std::string& name, const std::string& bytes, int64_t size,
                         const std::string& type);
    void RecognizeByCommand(OcrTaskId id, void* context);
    void RecognizeByProgram(OcrTaskId id, const std::string& name, int64_t size,
                            const std::string& type, void* context);

    const size_t poolSize_;
    const OcrServiceOptions options_;
    std::atomic<bool> multiProcess_{false};
    std::atomic<size_t> dropped_{0};
    OcrResultQueue results_;
    OcrWaitCounter counter_;
    std::once_flag once_;
    // Owned here, published through the atomics once created; never destroyed
    // before the object, so a worker or caller holding one never sees it go.
    std::unique_ptr<TaskQueue<OcrFileTask>> fileTasksOwner_;
    std::unique_ptr<TaskQueue<OcrBufferTask>> bufferTasksOwner_;
    std::unique_ptr<ElasticPool> poolOwner_;
    std::atomic<TaskQueue<OcrFileTask>*> fileTasks_{nullptr};
    std::atomic<TaskQueue<OcrBufferTask>*> bufferTasks_{nullptr};
    std::atomic<ElasticPool*> pool_{nullptr};
    // The OCR task socket's server, multi-process mode only; it ends first.
    std::unique_ptr<TaskServer> server_;
    std::string ocrSocket_;  // set by the first Init
};

}  // namespace dlp::doctotext::ocr
