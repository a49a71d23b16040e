#pragma once
// Who gets the next free worker: callers wait in order of arrival, but a caller who
// already holds half of the workers (at least one) lets a waiting file of another
// caller go first. When every waiting caller is past its share, the first waiter is
// served: a worker never stays idle while files wait. A caller gets, where it can, a
// slot that last served the same caller.
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace dlp::isolation {

class FairShares {
  public:
    explicit FairShares(size_t slots);
    FairShares(const FairShares&) = delete;
    FairShares& operator=(const FairShares&) = delete;

    size_t Slots() const { return owners_.size(); }
    // Waits for a free slot for caller and takes it.
    size_t Acquire(uid_t caller);
    // Takes that slot for caller if it is free now; false otherwise.
    bool TryAcquire(size_t slot, uid_t caller);
    void Release(size_t slot);

    // Waits until n acquisitions are waiting (for tests that must know a caller waits).
    void AwaitWaiting(size_t n);

  private:
    struct Waiter {
        uid_t caller;
        bool granted = false;
        size_t slot = 0;
    };
    size_t Holding(uid_t caller) const;
    bool WithinShare(uid_t caller) const;
    void Grant();

    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::vector<bool> busy_;
    std::vector<uid_t> owners_;     // who holds each slot, or held it last
    std::vector<Waiter*> waiting_;  // in order of arrival
};

}  // namespace dlp::isolation
