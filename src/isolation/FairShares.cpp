/*
 * Hands out a fixed number of slots to callers under one mutex. Acquire queues a Waiter that lives
 * on its own stack; Grant, run after a caller queues and after a release, pairs free slots with
 * waiters and marks them granted. Holding, WithinShare and Grant take no lock themselves and rely
 * on their caller to hold mu_.
 */
#include "isolation/FairShares.hpp"

#include <algorithm>

namespace dlp::isolation {

FairShares::FairShares(size_t slots) : busy_(std::max<size_t>(slots, 1)), owners_(busy_.size()) {}

size_t FairShares::Holding(uid_t caller) const {
    size_t n = 0;
    for (size_t i = 0; i < busy_.size(); ++i)
        if (busy_[i] && owners_[i] == caller) ++n;
    return n;
}

bool FairShares::WithinShare(uid_t caller) const {
    // With 4 slots the share is 2: a caller holding 2 is past it as soon as someone else waits,
    // and still within it when it waits alone. With 1 slot the share is max(1, 0) = 1.
    if (Holding(caller) < std::max<size_t>(1, busy_.size() / 2)) return true;
    return std::none_of(waiting_.begin(), waiting_.end(),
                        [&](const Waiter* w) { return w->caller != caller; });
}

void FairShares::Grant() {
    for (;;) {
        if (std::find(busy_.begin(), busy_.end(), false) == busy_.end() || waiting_.empty()) return;
        auto pick = std::find_if(waiting_.begin(), waiting_.end(),
                                 [&](const Waiter* w) { return WithinShare(w->caller); });
        if (pick == waiting_.end()) pick = waiting_.begin();
        Waiter* w = *pick;
        waiting_.erase(pick);
        // A free slot that last served the same caller first: its worker has read
        // nothing of anyone else's.
        size_t slot = busy_.size();
        for (size_t i = 0; i < busy_.size(); ++i) {
            if (busy_[i]) continue;
            if (slot == busy_.size()) slot = i;
            if (owners_[i] == w->caller) {
                slot = i;
                break;
            }
        }
        busy_[slot] = true;
        owners_[slot] = w->caller;
        w->granted = true;
        w->slot = slot;
    }
}

size_t FairShares::Acquire(uid_t caller) {
    std::unique_lock lk(mu_);
    Waiter w{caller};
    waiting_.push_back(&w);
    Grant();
    changed_.notify_all();
    // Grant takes w out of waiting_ before it sets granted, so no pointer to this stack object
    // outlives the call.
    changed_.wait(lk, [&] { return w.granted; });
    return w.slot;
}

bool FairShares::TryAcquire(size_t slot, uid_t caller) {
    std::lock_guard lk(mu_);
    if (busy_[slot] || !waiting_.empty()) return false;
    busy_[slot] = true;
    owners_[slot] = caller;
    return true;
}

void FairShares::Release(size_t slot) {
    std::lock_guard lk(mu_);
    busy_[slot] = false;
    Grant();
    changed_.notify_all();
}

void FairShares::AwaitWaiting(size_t n) {
    std::unique_lock lk(mu_);
    changed_.wait(lk, [&] { return waiting_.size() >= n; });
}

}  // namespace dlp::isolation
