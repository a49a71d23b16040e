#pragma once
// Counts the OCR tasks submitted and not yet finished, so that a reader (a test,
// a tool) can wait until every submitted image has been recognised. A submission
// adds one before it is made and takes it back if it fails; a task takes its one
// away after its body.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dlp::doctotext::ocr {

class OcrWaitCounter {
  public:
    void Add();
    void WgCounterDecrement();
    int64_t Value() const;
    // Waits until the count is zero; false when the timeout passed first.
    bool WaitZero(std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex mu_;
    mutable std::condition_variable zero_;
    int64_t count_ = 0;
};

}  // namespace dlp::doctotext::ocr
