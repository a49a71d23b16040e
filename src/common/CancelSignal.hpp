#pragma once
// A one-way "stop" for work that several threads follow: a flag to test, and a
// descriptor that becomes readable when it is set, for a thread that waits in poll
// on other descriptors too.
#include <atomic>

#include "common/UniqueFd.hpp"

namespace dlp {

class CancelSignal {
  public:
    CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    void Cancel();
    bool Cancelled() const { return flag_.load(std::memory_order_acquire); }
    const std::atomic<bool>& Flag() const { return flag_; }
    // Readable once cancelled (-1 when the system gave no descriptor: test the flag).
    int Fd() const { return fd_.get(); }

  private:
    std::atomic<bool> flag_{false};
    UniqueFd fd_;
};

}  // namespace dlp
