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
// The destructor releases the pool, which joins its workers.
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
#include "doctotext/imageextractor/ocr/OcrBufferTask.hpp"
#include "doctotext/imageextractor/ocr/OcrFileTask.hpp"
#include "doctotext/imageextractor/ocr/OcrResultQueue.hpp"
#include "doctotext/imageextractor/ocr/OcrTaskQueue.hpp"
#include "doctotext/imageextractor/ocr/OcrWaitCounter.hpp"
#include "doctotext/imageextractor/ocr/TesseractCommand.hpp"

namespace dlp::doctotext::ocr {

inline constexpr const char* kMultiProcessEnvVar = "USE_MULTIPROCESS_MODE";

// Workers of the pool and capacity of the result queue: half the CPUs, rounded up
// ((cpus + 1) / 2), since each recognition keeps a core busy.
size_t OcrPoolSize(unsigned cpus);

struct OcrServiceOptions {
    unsigned cpus = 0;  // Instance() takes the machine's (std::thread::hardware_concurrency)
    std::chrono::milliseconds idleTimeout = kPoolIdleTimeout;
    std::string tesseractProgram = kTesseractProgram;  // the command route's program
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
    std::optional<Error> Init();
    // Reports the queues and the pool; releases nothing.
    void Destroy();

    bool MultiProcess() const { return multiProcess_.load(std::memory_order_relaxed); }

    // The plain forms: in-process recognition submitted to the pool (nothing when
    // the pool does not exist). The buffer form copies the bytes.
    void GetTextFromFile(std::string_view path, int64_t size, std::string_view type);
    void GetTextFromBuffer(std::string_view name, std::string_view bytes, int64_t size,
                           std::string_view type);
    // The multi-process file form: the task is queued in the file task queue and a
    // worker runs the `tesseract` command on it; its result carries the context.
    void getTextFromFileWithContext(std::string_view path, int64_t size, std::string_view type,
                                    void* context);

    OcrResultQueue& Results() { return results_; }
    OcrWaitCounter& Counter() { return counter_; }
    // Null until Init creates them.
    ElasticPool* Pool() const { return pool_.load(std::memory_order_acquire); }
    OcrTaskQueue<OcrFileTask>* FileTasks() const {
        return fileTasks_.load(std::memory_order_acquire);
    }
    OcrTaskQueue<OcrBufferTask>* BufferTasks() const {
        return bufferTasks_.load(std::memory_order_acquire);
    }
    size_t PoolSize() const { return poolSize_; }

  private:
    std::optional<Error> InitOnce();
    // Submits body to the pool, counted by the wait counter; false with the error
    // when the pool refused it.
    Status Submit(std::function<void()> body);
    // Worker bodies.
    void RecognizeFile(const std::string& path, int64_t size, const std::string& type);
    void RecognizeBuffer(const std::string& name, const std::string& bytes, int64_t size,
                         const std::string& type);
    void RecognizeByCommand(OcrTaskId id, void* context);

    const size_t poolSize_;
    const OcrServiceOptions options_;
    std::atomic<bool> multiProcess_{false};
    OcrResultQueue results_;
    OcrWaitCounter counter_;
    std::once_flag once_;
    // Owned here, published through the atomics once created; never destroyed
    // before the object, so a worker or caller holding one never sees it go.
    std::unique_ptr<OcrTaskQueue<OcrFileTask>> fileTasksOwner_;
    std::unique_ptr<OcrTaskQueue<OcrBufferTask>> bufferTasksOwner_;
    std::unique_ptr<ElasticPool> poolOwner_;
    std::atomic<OcrTaskQueue<OcrFileTask>*> fileTasks_{nullptr};
    std::atomic<OcrTaskQueue<OcrBufferTask>*> bufferTasks_{nullptr};
    std::atomic<ElasticPool*> pool_{nullptr};
};

}  // namespace dlp::doctotext::ocr
