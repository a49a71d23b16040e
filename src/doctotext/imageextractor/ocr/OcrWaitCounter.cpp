/*
 * Keeps a mutex-guarded count of outstanding tasks and wakes waiting readers when it reaches zero.
 * Each Add needs exactly one matching decrement, or WaitZero runs to its timeout.
 */
#include "doctotext/imageextractor/ocr/OcrWaitCounter.hpp"

namespace dlp::doctotext::ocr {

void OcrWaitCounter::Add() {
    std::lock_guard lk(mu_);
    ++count_;
}

void OcrWaitCounter::WgCounterDecrement() {
    std::lock_guard lk(mu_);
    // Wakes every waiter, since several readers may wait for the same zero.
    if (--count_ <= 0) zero_.notify_all();
}

int64_t OcrWaitCounter::Value() const {
    std::lock_guard lk(mu_);
    return count_;
}

bool OcrWaitCounter::WaitZero(std::chrono::milliseconds timeout) const {
    std::unique_lock lk(mu_);
    return zero_.wait_for(lk, timeout, [this] { return count_ <= 0; });
}

}  // namespace dlp::doctotext::ocr
