#pragma once
// The daemon's pool of extraction workers: pre-started, confined processes that read
// untrusted files on its behalf. A file, opened by the daemon as its caller, is handed
// to a free worker as an open descriptor; the worker identifies, extracts and searches
// it and answers only the verdict. A worker that runs past the file's deadline is
// killed; one that dies (a crash, out of memory) is replaced; either way the file is
// "not checked whole" with the reason, and the pool goes on serving. A worker serves
// many files and is replaced after a number of them or when its memory grows past a
// mark. No caller's files hold more than half of the workers while another caller's
// files wait. A worker reads the files of one caller only: a file of another caller
// gets a fresh worker, so that a file that took its worker over learns nothing of
// anyone else's.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/CancelSignal.hpp"
#include "common/Error.hpp"
#include "doctotext/KeywordCheck.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"
#include "isolation/FairShares.hpp"
#include "isolation/OutputRelay.hpp"
#include "isolation/WorkerProcess.hpp"

namespace dlp::isolation {

inline constexpr std::chrono::milliseconds kDefaultFileDeadline{60000};
inline constexpr uint64_t kDefaultWorkerMemory = uint64_t{1} << 30;
// How long a started worker may take to confine itself and say it is ready.
inline constexpr std::chrono::milliseconds kWorkerStartDeadline{10000};
// What the daemon waits, past a file's deadline, for the worker's own time-out verdict
// before it kills the worker.
inline constexpr std::chrono::milliseconds kDeadlineGrace{1000};

struct WorkerSettings {
    size_t workers = 0;  // 0: one per core
    std::chrono::milliseconds deadline = kDefaultFileDeadline;
    uint64_t addressSpace = kDefaultWorkerMemory;  // each worker's RLIMIT_AS
    size_t filesPerWorker = 1000;                  // replaced after this many files
    uint64_t memoryMark = uint64_t{512} << 20;     // replaced past this resident memory
    // Where the workers' standard output goes: ours, or our standard error where ours
    // carries results a file must not be able to forge.
    bool outputToStderr = false;

    bool operator==(const WorkerSettings&) const = default;
};

// One file to check. The descriptor stays the caller's.
struct FileToCheck {
    int fd = -1;
    std::string name;  // for the worker's diagnostics
    int64_t size = 0;
    std::shared_ptr<const doctotext::KeywordMatcher> matcher;
    uid_t caller = 0;  // whose file it is, for the share of workers
    const CancelSignal* cancel = nullptr;
    doctotext::ExtractionBounds bounds;
    doctotext::OcrBudget ocr;  // whether and how much images are recognised
};

struct CheckedFile {
    doctotext::KeywordVerdict verdict;
    std::string contentStart;  // the first bytes of the text, for the log
};

// The worker program among the system's private files (common/PrivateFiles.hpp);
// empty when there is none.
std::string FindWorkerProgram();

// Receives one line about the workers (started, replaced, killed) for the log.
using WorkerLog = std::function<void(std::string_view line)>;

class ExtractWorkers {
  public:
    ExtractWorkers(std::string program, WorkerSettings settings, WorkerLog log = {});
    ~ExtractWorkers();
    ExtractWorkers(const ExtractWorkers&) = delete;
    ExtractWorkers& operator=(const ExtractWorkers&) = delete;

    // Checks one file in a worker; waits for a free worker first. Never fails: what
    // went wrong is the verdict's (not checked whole: timed out, crashed, out of
    // memory, or the worker could not start).
    CheckedFile Check(const FileToCheck& file);

    size_t Size() const { return slots_.size(); }
    // Starts every worker not running yet, so that the first files do not wait for one.
    void Prestart();
    // The pids of the live workers (for tests and the log).
    std::vector<pid_t> Pids() const;
    // Workers started so far, the first ones included.
    uint64_t Started() const;

  private:
    struct Slot {
        WorkerProcess process;
        std::shared_ptr<const doctotext::KeywordMatcher> sentMatcher;  // the list it holds
        size_t files = 0;
        uid_t caller = 0;  // whose files the worker has read (files > 0)
        pid_t pid = -1;    // the process's, under mu_ (the process itself is the holder's)
    };

    Status EnsureStarted(Slot& slot);
    void SetPid(Slot& slot);
    // Kills the slot's worker and starts a new one.
    void Replace(Slot& slot, std::string_view why);
    CheckedFile RunOn(Slot& slot, const FileToCheck& file);

    void Note(std::string_view line) const {
        if (log_) log_(line);
    }

    std::string program_;
    WorkerSettings settings_;
    WorkerLog log_;
    std::unique_ptr<OutputRelay> relay_;  // the workers' output; outlives them (declared first)
    std::vector<Slot> slots_;             // a slot is its holder's (shares_) but for pid
    FairShares shares_;
    mutable std::mutex mu_;
    uint64_t started_ = 0;
    std::atomic<uint64_t> nextId_{1};
};

}  // namespace dlp::isolation
