#pragma once
// A one-shot signal from a cycle's event task to the cycle: raising it again is
// a no-op, so the raiser never blocks.
#include <condition_variable>
#include <mutex>

namespace dlp {

class DoneSignal {
  public:
    void Raise() {
        {
            std::lock_guard lock(mu_);
            raised_ = true;
        }
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return raised_; });
    }
    bool Raised() {
        std::lock_guard lock(mu_);
        return raised_;
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool raised_ = false;
};

}  // namespace dlp
