#pragma once
// A first-in-first-out queue of work handed to helper programs (documents, images),
// safe for concurrent use. A task belongs to the program run started for it: the
// route queues it as pending, records the child's pid once the child runs, and a
// connection from that pid is handed that task. A connection from a process this
// side did not start gets the oldest task that no run owns. While a task waits for
// its run's pid, a connection from an unknown pid waits for the record (a started
// child can be quicker to connect than its parent is to note its pid).
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "common/Error.hpp"

namespace dlp::doctotext {

inline constexpr std::string_view kQueueEmpty = "queue is empty";
// How long a connection from an unknown pid waits for pending runs to be recorded.
inline constexpr std::chrono::milliseconds kPendingRunWait{2000};

template <class Task>
class TaskQueue {
  public:
    using Id = uint64_t;

    // Queues a task anyone may take, oldest first.
    Id Append(Task task) { return Add(std::move(task), kOpen); }
    // Queues a task for a program run that is about to start.
    Id AppendPending(Task task) { return Add(std::move(task), kPending); }
    // Queues a task for a program run that starts later (after work queued before
    // it): nobody takes it meanwhile, and nobody waits for it; Starting() marks the
    // moment its run is about to start.
    Id AppendReserved(Task task) { return Add(std::move(task), kReserved); }
    void Starting(Id id) { SetOwner(id, kPending); }

    // The run started for task id is process pid.
    void Assign(Id id, pid_t pid) { SetOwner(id, pid); }

    // Takes task id out of the queue if nobody took it: its run has ended.
    std::optional<Task> Withdraw(Id id) {
        std::optional<Task> out;
        {
            std::lock_guard lk(mu_);
            auto it = Find(id);
            if (it == entries_.end()) return std::nullopt;
            out = std::move(it->task);
            entries_.erase(it);
        }
        changed_.notify_all();
        return out;
    }

    // The task of the run that is process peer; for a process no run is known as,
    // the oldest task that no run owns. Fails when there is none.
    Result<Task> TakeFor(pid_t peer) {
        std::unique_lock lk(mu_);
        const auto mine = [&] {
            return std::find_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return e.owner == peer; });
        };
        const auto pending = [&] {
            return std::any_of(entries_.begin(), entries_.end(),
                               [](const Entry& e) { return e.owner == kPending; });
        };
        changed_.wait_for(lk, kPendingRunWait,
                          [&] { return mine() != entries_.end() || !pending(); });
        auto it = mine();
        if (it == entries_.end())
            it = std::find_if(entries_.begin(), entries_.end(),
                              [](const Entry& e) { return e.owner == kOpen; });
        return TakeLocked(it);
    }

    // The task of that identity (a worker taking the task it was submitted for).
    Result<Task> Take(Id id) {
        std::lock_guard lk(mu_);
        return TakeLocked(Find(id));
    }

    size_t Length() const {
        std::lock_guard lk(mu_);
        return entries_.size();
    }
    // The storage currently reserved (0 for a new queue).
    size_t Capacity() const {
        std::lock_guard lk(mu_);
        return entries_.capacity();
    }

  private:
    static constexpr pid_t kOpen = 0;
    static constexpr pid_t kPending = -1;
    static constexpr pid_t kReserved = -2;

    struct Entry {
        Id id;
        pid_t owner;
        Task task;
    };

    void SetOwner(Id id, pid_t owner) {
        {
            std::lock_guard lk(mu_);
            if (auto it = Find(id); it != entries_.end()) it->owner = owner;
        }
        changed_.notify_all();
    }

    Id Add(Task task, pid_t owner) {
        Id id;
        {
            std::lock_guard lk(mu_);
            id = ++lastId_;
            entries_.push_back({id, owner, std::move(task)});
        }
        changed_.notify_all();
        return id;
    }

    typename std::vector<Entry>::iterator Find(Id id) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& e) { return e.id == id; });
    }

    Result<Task> TakeLocked(typename std::vector<Entry>::iterator it) {
        if (it == entries_.end()) return Fail(std::string(kQueueEmpty));
        Task task = std::move(it->task);
        entries_.erase(it);
        changed_.notify_all();
        return task;
    }

    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
    Id lastId_ = 0;
};

}  // namespace dlp::doctotext
