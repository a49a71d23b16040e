#pragma once
// A fixed set of worker threads fed by a bounded queue. Work that finds the queue
// full is refused at once, so that a flood of callers costs a refusal each instead
// of a thread each; the threads are made up front, so no later call can fail to
// make one.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dlp {

class WorkerPool {
  public:
    // Starts up to `workers` threads (fewer when the system refuses more; Workers()
    // tells how many). At most queueCapacity tasks wait beyond those running.
    WorkerPool(size_t workers, size_t queueCapacity);
    // Runs what is queued, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the task; false when the queue is full or the pool has no thread. A
    // task must not throw (what it throws is dropped).
    bool TrySubmit(std::function<void()> task);

    size_t Workers() const { return threads_.size(); }

  private:
    void Run();

    std::mutex mu_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    size_t capacity_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace dlp
