/*
 * Callers and workers meet at one queue guarded by mu_. TrySubmit adds at the back and wakes one
 * worker; Run takes from the front and calls the task with the lock released, so tasks run side by
 * side.
 */
#include "common/WorkerPool.hpp"

#include <system_error>

namespace dlp {

WorkerPool::WorkerPool(size_t workers, size_t queueCapacity) : capacity_(queueCapacity) {
    threads_.reserve(workers);
    for (size_t i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            break;  // the threads made so far serve
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lk(mu_);
        // Set under the lock, so a worker between testing the condition and going to sleep cannot
        // miss the notification.
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

bool WorkerPool::TrySubmit(std::function<void()> task) {
    {
        std::lock_guard lk(mu_);
        if (threads_.empty() || stopping_ || queue_.size() >= capacity_) return false;
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

void WorkerPool::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lk(mu_);
            ready_.wait(lk, [this] { return stopping_ || !queue_.empty(); });
            // An empty queue here means stopping_ is set. Testing the queue instead of the flag
            // lets queued tasks run before the threads exit.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (...) {
        }
    }
}

}  // namespace dlp
