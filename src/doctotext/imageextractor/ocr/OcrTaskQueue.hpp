#pragma once
// A queue of OCR tasks waiting for a worker of the multi-process routes. Each
// task gets an identity when it is queued and the worker submitted for it takes
// exactly that task, so a result's context and image always belong to the same
// call, whatever order the workers run in. Capacity and length are what the
// queue's diagnostics print (the capacity starts at 0 and grows with use).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Error.hpp"

namespace dlp::doctotext::ocr {

using OcrTaskId = uint64_t;

template <class Task>
class OcrTaskQueue {
  public:
    OcrTaskId Push(Task task) {
        std::lock_guard lk(mu_);
        const OcrTaskId id = next_++;
        items_.emplace_back(id, std::move(task));
        return id;
    }

    // Removes and returns the task queued under id.
    Result<Task> Take(OcrTaskId id) {
        std::lock_guard lk(mu_);
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->first != id) continue;
            Task task = std::move(it->second);
            items_.erase(it);
            return task;
        }
        return Fail("no queued task " + std::to_string(id));
    }

    size_t Capacity() const {
        std::lock_guard lk(mu_);
        return items_.capacity();
    }
    size_t Length() const {
        std::lock_guard lk(mu_);
        return items_.size();
    }

  private:
    mutable std::mutex mu_;
    std::vector<std::pair<OcrTaskId, Task>> items_;
    OcrTaskId next_ = 1;
};

}  // namespace dlp::doctotext::ocr
