#include "doctotext/TextsInOrder.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/FileIO.hpp"
#include "common/UsableCores.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext {
namespace {

// A file's result, or what its extraction threw: handed to the caller's thread, which
// throws it when the file's turn comes, as extracting the files one after another
// would.
struct Outcome {
    TextResult result;
    std::exception_ptr thrown;
};

Outcome Extract(const std::string& path) {
    try {
        return {ExtractTextFromFile(path, dlp::SizeHintOfPath(path)), nullptr};
    } catch (...) {
        return {{}, std::current_exception()};
    }
}

// The files in flight: extraction threads take the next file while it is within the
// window, the caller takes the results in order. Slot i % window holds file i's result
// until its turn: the window keeps two files in flight from sharing a slot.
class Window {
  public:
    Window(const std::vector<std::string>& paths, size_t window)
        : paths_(paths), window_(window), slots_(window) {}

    // An extraction thread's loop: until the files run out or the run stops.
    void Extract() {
        for (;;) {
            size_t i;
            {
                std::unique_lock lk(mu_);
                cv_.wait(lk, [&] {
                    return stopped_ || next_ >= paths_.size() || next_ < handed_ + window_;
                });
                if (stopped_ || next_ >= paths_.size()) return;
                i = next_++;
            }
            Outcome outcome = doctotext::Extract(paths_[i]);
            {
                std::lock_guard lk(mu_);
                slots_[i % window_] = std::move(outcome);
            }
            cv_.notify_all();
        }
    }

    // The caller's loop: each result in turn, until the handler says stop.
    void HandOver(const OrderedTextHandler& onText) {
        for (size_t i = 0; i < paths_.size(); ++i) {
            Outcome outcome;
            {
                std::unique_lock lk(mu_);
                cv_.wait(lk, [&] { return slots_[i % window_].has_value(); });
                outcome = std::move(*slots_[i % window_]);
                slots_[i % window_].reset();
                handed_ = i + 1;
            }
            cv_.notify_all();
            if (outcome.thrown) std::rethrow_exception(outcome.thrown);
            if (!onText(i, std::move(outcome.result))) return;
        }
    }

    // No further file is started; the threads end with the file they are on.
    void Stop() {
        {
            std::lock_guard lk(mu_);
            stopped_ = true;
        }
        cv_.notify_all();
    }

  private:
    const std::vector<std::string>& paths_;
    const size_t window_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::optional<Outcome>> slots_;
    size_t next_ = 0;    // the next file to start
    size_t handed_ = 0;  // the files handed over so far
    bool stopped_ = false;
};

void OneAfterAnother(const std::vector<std::string>& paths, const OrderedTextHandler& onText) {
    for (size_t i = 0; i < paths.size(); ++i)
        if (!onText(i, ExtractTextFromFile(paths[i], dlp::SizeHintOfPath(paths[i])))) return;
}

}  // namespace

size_t FilesInFlight() {
    if (IsDebug()) return 1;
    return std::clamp<size_t>(UsableCores(), 1, kMaxFilesInFlight);
}

void ExtractTextsInOrder(const std::vector<std::string>& paths, const OrderedTextHandler& onText,
                         size_t inFlight) {
    const size_t window = std::min(inFlight > 0 ? inFlight : FilesInFlight(), paths.size());
    if (window <= 1) return OneAfterAnother(paths, onText);
    Window files(paths, window);
    std::vector<std::jthread> threads;
    // Declared after the threads, so destroyed before them: however the hand-over
    // ends, the threads waiting for room are released before they are joined.
    struct StopOnExit {
        Window& files;
        ~StopOnExit() { files.Stop(); }
    } stop{files};
    for (size_t t = 0; t < window; ++t) {
        try {
            threads.emplace_back([&files] { files.Extract(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads.empty()) return OneAfterAnother(paths, onText);
    files.HandOver(onText);
}

}  // namespace dlp::doctotext
