#include "doctotext/compressextractor/MemberPrefetch.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/ChunkQueue.hpp"
#include "common/UsableCores.hpp"
#include "doctotext/compressextractor/ArchiveWalk.hpp"
#include "doctotext/compressextractor/ZipDeflateSource.hpp"
#include "doctotext/compressextractor/ZipFastMembers.hpp"

namespace dlp::doctotext::compress {
namespace {

// Below this size an input is inflated on the caller's thread alone.
constexpr int64_t kMinInputSize = int64_t{8} << 20;
constexpr unsigned kMaxWorkers = 4;
// How far a worker may run ahead of the walk.
constexpr size_t kChunkSize = size_t{1} << 20;
constexpr size_t kChunksPerWorker = 8;

constexpr const char* kUnavailable = "the archive changed while it was read";

}  // namespace

struct MemberPrefetch::Worker {
    Worker(ArchiveReader r, unsigned i, unsigned n, const ZipFastMembers* z)
        : reader(std::move(r)), index(i), count(n), zip(z), queue(kChunksPerWorker, kChunkSize) {}

    // Inflates its share of the members into the queue until the headers end or the
    // queue is closed.
    void Run() {
        int64_t ordinal = -1;
        int failedInARow = 0;
        while (!queue.Closed()) {
            ArchiveReader::Next next = reader.NextHeader();
            if (next.step == ArchiveReader::Step::Skip) {
                // The entries no longer line up with the central directory's.
                zip = nullptr;
                if (++failedInARow > kMaxFailedEntriesInARow) break;
                continue;
            }
            if (next.step != ArchiveReader::Step::Entry) break;
            failedInARow = 0;
            if (++ordinal % count != index) continue;
            if (!Inflate(ordinal, next.entry)) break;
        }
        queue.Finish();
    }

    // One member, chunk by chunk, until its end or until the walk is done with it;
    // false once the queue is closed.
    bool Inflate(int64_t ordinal, archive_entry* entry) {
        ByteSource* source = &reader.Data();
        if (zip) {
            if (auto match = zip->Match(ordinal, entry)) {
                fast.Start(zip->Fd(), *match->first, match->second, reader.Data());
                source = &fast;
            }
        }
        while (done.load(std::memory_order_acquire) < ordinal) {
            const ChunkQueue::Fill fill = queue.FillFrom(*source, ordinal);
            if (fill != ChunkQueue::Fill::More) return fill == ChunkQueue::Fill::Last;
        }
        return true;
    }

    ArchiveReader reader;
    const unsigned index;
    const unsigned count;
    const ZipFastMembers* zip;  // null: every member from libarchive
    ZipDeflateSource fast;
    ChunkQueue queue;
    std::atomic<int64_t> done{-1};  // the walk is done with members up to this one
    ChunkCursor cursor{queue};      // the walk's side
    std::jthread thread;            // last: joined before the rest goes
};

// One member's bytes as the walk reads them: the chunks of its worker with its tag.
class MemberPrefetch::MemberData final : public ByteSource {
  public:
    void Bind(Worker& worker, int64_t ordinal) {
        worker_ = &worker;
        ordinal_ = ordinal;
    }

    Result<size_t> Read(char* dst, size_t n) override {
        if (auto got = worker_->cursor.Read(dst, n, ordinal_)) return std::move(*got);
        return Fail(kUnavailable);
    }

  private:
    Worker* worker_ = nullptr;
    int64_t ordinal_ = -1;
};

MemberPrefetch::MemberPrefetch(std::unique_ptr<const ZipFastMembers> zip,
                               std::vector<std::unique_ptr<Worker>> workers)
    : zip_(std::move(zip)), workers_(std::move(workers)), data_(std::make_unique<MemberData>()) {
    for (auto& w : workers_) w->thread = std::jthread([worker = w.get()] { worker->Run(); });
}

MemberPrefetch::~MemberPrefetch() {
    for (auto& w : workers_) w->queue.Close();
    for (auto& w : workers_) w->thread = {};  // joins
}

bool WorthInflatingAhead(int64_t compressedSize) {
    return dlp::UsableCores() > 1 && compressedSize >= kMinInputSize;
}

std::unique_ptr<MemberPrefetch> MemberPrefetch::Start(ArchiveFormat format, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !WorthInflatingAhead(st.st_size)) return nullptr;
    return StartWorkers(format, fd, std::min(dlp::UsableCores(), kMaxWorkers));
}

std::unique_ptr<MemberPrefetch> MemberPrefetch::StartWorkers(ArchiveFormat format, int fd,
                                                             unsigned count) {
    count = std::max(count, 1u);
    auto zip = ZipFastMembers::Read(format, fd);
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned i = 0; i < count; ++i) {
        auto reader = ArchiveReader::OverSharedFile(format, fd);
        if (!reader) return nullptr;
        workers.push_back(std::make_unique<Worker>(std::move(*reader), i, count, zip.get()));
    }
    return std::unique_ptr<MemberPrefetch>(new MemberPrefetch(std::move(zip), std::move(workers)));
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
