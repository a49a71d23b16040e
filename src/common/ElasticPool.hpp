#pragma once
// A pool of at most Cap() worker threads, started on demand. A submission waits
// while all of them are busy (so a burst of work is throttled at its source, never
// queued without bound); a worker left idle for the idle timeout retires, so an
// unused pool holds no thread. A pool may also hold a bounded backlog of tasks
// waiting for a worker, filled only by TrySubmit, which never waits. Once released,
// every submission fails. Threads are joined by Release (and the destructor); none
// is detached.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "common/Error.hpp"

namespace dlp {

inline constexpr std::chrono::milliseconds kPoolIdleTimeout{1000};
// TrySubmit's error when every worker is busy and the backlog is full.
inline constexpr std::string_view kPoolBusy = "pool busy";

class ElasticPool {
  public:
    // cap 0 is refused by Create. backlog: how many tasks TrySubmit may leave waiting
    // for a worker.
    static Result<std::unique_ptr<ElasticPool>> Create(
        size_t cap, std::chrono::milliseconds idleTimeout = kPoolIdleTimeout, size_t backlog = 0);
    // Releases the pool.
    ~ElasticPool();
    ElasticPool(const ElasticPool&) = delete;
    ElasticPool& operator=(const ElasticPool&) = delete;

    // Runs the task on an idle worker or a new one; waits while Cap() workers are
    // busy. Fails once the pool is released (also while waiting) or when no thread
    // can be started. What a task throws ends that task only.
    Status Submit(std::function<void()> task);
    // The same without waiting: with every worker busy the task joins the backlog,
    // and with the backlog full it is refused with kPoolBusy (destroyed unrun).
    Status TrySubmit(std::function<void()> task);

    // What Release does with backlog tasks no worker has started.
    enum class Queued { Run, Abandon };

    // Refuses submissions from now on, lets running tasks finish (and queued ones, or
    // drops them unrun) and joins every worker. Must not be called from a task.
    // Idempotent.
    void Release(Queued queued = Queued::Run);

    // Worker threads alive, busy or idle (not yet retired).
    size_t Running() const;
    size_t Cap() const { return cap_; }
    // Submissions currently waiting for a worker.
    size_t Waiting() const;
    // Waits until at most n workers are alive; false when the timeout passed first.
    bool WaitRunningAtMost(size_t n, std::chrono::milliseconds timeout) const;

  private:
    ElasticPool(size_t cap, std::chrono::milliseconds idleTimeout, size_t backlog)
        : cap_(cap), idleTimeout_(idleTimeout), backlog_(backlog) {}
    // Hands the task to an idle worker or starts one; mu_ held, a slot known free.
    Status Start(std::function<void()> task);
    void Work(std::list<std::thread>::iterator self, std::function<void()> first);
    // Joins the threads of retired workers (they have ended or are about to).
    void JoinRetired(std::unique_lock<std::mutex>& lk);

    const size_t cap_;
    const std::chrono::milliseconds idleTimeout_;
    const size_t backlog_;
    mutable std::mutex mu_;
    std::condition_variable work_;           // workers: a handed-off task, or release
    mutable std::condition_variable slots_;  // submitters and watchers: a worker freed or ended
    // Tasks promised to idle workers, then the backlog (those beyond idle_).
    std::deque<std::function<void()>> handoff_;
    std::list<std::thread> live_;     // threads of workers alive
    std::list<std::thread> retired_;  // threads of workers that ended, to join
    size_t idle_ = 0;
    size_t waiting_ = 0;  // submissions waiting for a slot
    size_t callers_ = 0;  // Submit calls under way

    // A submission under way, counted while it holds mu_ (JoinRetired lets go of the
    // lock): Release waits for every one to leave, so that the pool outlives it.
    struct Caller {
        explicit Caller(ElasticPool& p) : pool(p) { ++pool.callers_; }
        ~Caller() {
            if (--pool.callers_ == 0) pool.slots_.notify_all();
        }
        ElasticPool& pool;
    };
    bool closed_ = false;
};

}  // namespace dlp
