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
    if (Holding(caller) < std::max<size_t>(1, busy_.size() / 2)) return true;
    return std::none_of(waiting_.begin(), waiting_.end(),
                        [&](const Waiter* w) { return w->caller != caller; });
}

void FairShares::Grant() {
    for (;;) {
        const auto free = std::find(busy_.begin(), busy_.end(), false);
        if (free == busy_.end() || waiting_.empty()) return;
        auto pick = std::find_if(waiting_.begin(), waiting_.end(),
                                 [&](const Waiter* w) { return WithinShare(w->caller); });
        if (pick == waiting_.end()) pick = waiting_.begin();
        Waiter* w = *pick;
        waiting_.erase(pick);
        const auto slot = static_cast<size_t>(free - busy_.begin());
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
    changed_.wait(lk, [&] { return w.granted; });
    return w.slot;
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
