/*
 * Hands results from workers to readers, oldest first, with one mutex guarding the deque and the
 * drop count. Push makes room by evicting instead of waiting, then wakes one reader blocked in
 * Pop.
 */
#include "doctotext/imageextractor/ocr/OcrResultQueue.hpp"

#include <utility>

namespace dlp::doctotext::ocr {

bool OcrResultQueue::Push(OcrTaskResult result) {
    bool dropped = false;
    {
        std::lock_guard lk(mu_);
        // Handled apart because evicting would call pop_front on an empty deque.
        if (capacity_ == 0) {
            ++dropped_;
            return true;
        }
        if (items_.size() >= capacity_) {
            items_.pop_front();
            ++dropped_;
            dropped = true;
        }
        items_.push_back(std::move(result));
    }
    // Notified after the lock is released, so the woken reader need not block on it.
    arrived_.notify_one();
    return dropped;
}

std::optional<OcrTaskResult> OcrResultQueue::Pop(std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    // The predicate returns at once for a result already queued and goes back to waiting if
    // another reader took it.
    if (!arrived_.wait_for(lk, timeout, [this] { return !items_.empty(); })) return std::nullopt;
    OcrTaskResult r = std::move(items_.front());
    items_.pop_front();
    return r;
}

size_t OcrResultQueue::Dropped() const {
    std::lock_guard lk(mu_);
    return dropped_;
}

size_t OcrResultQueue::Length() const {
    std::lock_guard lk(mu_);
    return items_.size();
}

}  // namespace dlp::doctotext::ocr
