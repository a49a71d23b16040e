#include "doctotext/compressextractor/MemberPrefetch.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "common/ChunkQueue.hpp"
#include "doctotext/compressextractor/ArchiveWalk.hpp"

namespace dlp::doctotext::compress {
namespace {

// Below this size an archive is walked on the caller's thread alone.
constexpr int64_t kMinFileSize = int64_t{8} << 20;
constexpr unsigned kMaxWorkers = 4;
// How far a worker may run ahead of the walk.
constexpr size_t kChunkSize = size_t{1} << 20;
constexpr size_t kChunksPerWorker = 8;

constexpr const char* kUnavailable = "the archive changed while it was read";

}  // namespace

struct MemberPrefetch::Worker {
    Worker(ArchiveReader r, unsigned i, unsigned n)
        : reader(std::move(r)), index(i), count(n), queue(kChunksPerWorker, kChunkSize) {}

    // Inflates its share of the members into the queue until the headers end or the
    // queue is closed.
    void Run() {
        int64_t ordinal = -1;
        int failedInARow = 0;
        while (!queue.Closed()) {
            ArchiveReader::Next next = reader.NextHeader();
            if (next.step == ArchiveReader::Step::Skip) {
                if (++failedInARow > kMaxFailedEntriesInARow) break;
                continue;
            }
            if (next.step != ArchiveReader::Step::Entry) break;
            failedInARow = 0;
            if (++ordinal % count != index) continue;
            if (!Inflate(ordinal)) break;
        }
        queue.Finish();
    }

    // One member, chunk by chunk, until its end or until the walk is done with it;
    // false once the queue is closed.
    bool Inflate(int64_t ordinal) {
        while (done.load(std::memory_order_acquire) < ordinal) {
            auto chunk = queue.Acquire();
            if (!chunk) return false;
            chunk->tag = ordinal;
            auto got = reader.Data().Read(chunk->data.get(), queue.ChunkSize());
            if (!got) {
                chunk->error = std::move(got.error());
                chunk->last = true;
            } else if (*got == 0) {
                chunk->last = true;
            } else {
                chunk->size = *got;
            }
            const bool last = chunk->last;
            queue.Push(std::move(chunk));
            if (last) return true;
        }
        return true;
    }

    ArchiveReader reader;
    const unsigned index;
    const unsigned count;
    ChunkQueue queue;
    std::atomic<int64_t> done{-1};  // the walk is done with members up to this one
    // The walk's side: a chunk taken from the queue and how much of it is used.
    std::unique_ptr<ChunkQueue::Chunk> held;
    size_t used = 0;
    std::jthread thread;  // last: joined before the rest goes
};

// One member's bytes as the walk reads them: the chunks of its worker with its tag.
class MemberPrefetch::MemberData final : public ByteSource {
  public:
    void Bind(Worker& worker, int64_t ordinal) {
        worker_ = &worker;
        ordinal_ = ordinal;
    }

    Result<size_t> Read(char* dst, size_t n) override {
        Worker& w = *worker_;
        for (;;) {
            if (!w.held) {
                w.held = w.queue.Pop();
                w.used = 0;
                if (!w.held) return Fail(kUnavailable);
            }
            ChunkQueue::Chunk& c = *w.held;
            if (c.tag < ordinal_) {  // the rest of a member the walk left unread
                w.queue.Release(std::move(w.held));
                continue;
            }
            if (c.tag > ordinal_) return Fail(kUnavailable);  // kept for its own member
            if (w.used < c.size) {
                const size_t k = std::min(n, c.size - w.used);
                std::memcpy(dst, c.data.get() + w.used, k);
                w.used += k;
                return k;
            }
            if (c.last) {
                if (c.error) return Fail(*c.error);
                return size_t{0};
            }
            w.queue.Release(std::move(w.held));
        }
    }

  private:
    Worker* worker_ = nullptr;
    int64_t ordinal_ = -1;
};

MemberPrefetch::MemberPrefetch(std::vector<std::unique_ptr<Worker>> workers)
    : workers_(std::move(workers)), data_(std::make_unique<MemberData>()) {
    for (auto& w : workers_) w->thread = std::jthread([worker = w.get()] { worker->Run(); });
}

MemberPrefetch::~MemberPrefetch() {
    for (auto& w : workers_) w->queue.Close();
    for (auto& w : workers_) w->thread = {};  // joins
}

std::unique_ptr<MemberPrefetch> MemberPrefetch::Start(ArchiveFormat format, int fd) {
    const unsigned count = std::min(std::thread::hardware_concurrency(), kMaxWorkers);
    struct stat st {};
    if (count < 2 || ::fstat(fd, &st) != 0 || st.st_size < kMinFileSize) return nullptr;
    return StartWorkers(format, fd, count);
}

std::unique_ptr<MemberPrefetch> MemberPrefetch::StartWorkers(ArchiveFormat format, int fd,
                                                             unsigned count) {
    count = std::max(count, 1u);
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned i = 0; i < count; ++i) {
        auto reader = ArchiveReader::OverSharedFile(format, fd);
        if (!reader) return nullptr;
        workers.push_back(std::make_unique<Worker>(std::move(*reader), i, count));
    }
    return std::unique_ptr<MemberPrefetch>(new MemberPrefetch(std::move(workers)));
}

ByteSource& MemberPrefetch::Data(int64_t ordinal) {
    data_->Bind(*workers_[static_cast<size_t>(ordinal) % workers_.size()], ordinal);
    return *data_;
}

void MemberPrefetch::Done(int64_t ordinal) {
    workers_[static_cast<size_t>(ordinal) % workers_.size()]->done.store(ordinal,
                                                                         std::memory_order_release);
}

}  // namespace dlp::doctotext::compress
