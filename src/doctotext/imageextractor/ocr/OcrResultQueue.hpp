#pragma once
// The bounded queue of OCR results. A worker never waits on it: when it is full,
// the oldest undelivered result is dropped to make room, so that a reader that
// falls behind costs results, never workers. Readers (tests, tools) pop, waiting
// up to a timeout.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "doctotext/imageextractor/ocr/OcrTaskResult.hpp"

namespace dlp::doctotext::ocr {

class OcrResultQueue {
  public:
    explicit OcrResultQueue(size_t capacity) : capacity_(capacity) {}

    // Adds the result; true when an older one was dropped for it (with capacity 0,
    // the result itself is dropped).
    bool Push(OcrTaskResult result);
    // The oldest result, waiting up to timeout for one to arrive.
    std::optional<OcrTaskResult> Pop(std::chrono::milliseconds timeout);

    size_t Capacity() const { return capacity_; }
    size_t Length() const;
    // Results dropped so far for newer ones.
    size_t Dropped() const;

  private:
    const size_t capacity_;
    mutable std::mutex mu_;
    std::condition_variable arrived_;
    std::deque<OcrTaskResult> items_;
    size_t dropped_ = 0;
};

}  // namespace dlp::doctotext::ocr
