#include "doctotext/compressextractor/MemberPrefetch.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "common/ChunkQueue.hpp"
#include "doctotext/compressextractor/ArchiveWalk.hpp"
#include "doctotext/compressextractor/ZipDeflateSource.hpp"
#include "doctotext/compressextractor/ZipDirectory.hpp"

namespace dlp::doctotext::compress {
namespace {

// Below this size an input is inflated on the caller's thread alone.
constexpr int64_t kMinInputSize = int64_t{8} << 20;
constexpr unsigned kMaxWorkers = 4;
// How far a worker may run ahead of the walk.
constexpr size_t kChunkSize = size_t{1} << 20;
constexpr size_t kChunksPerWorker = 8;

constexpr const char* kUnavailable = "the archive changed while it was read";
constexpr uint16_t kDeflate = 8;
constexpr uint16_t kEncrypted = 1;
constexpr uint64_t kUnknownSize = 0xFFFFFFFF;

}  // namespace

// The deflate members of a ZIP file that can be inflated without libarchive: its
// central entries in libarchive's order (by local header offset), and which of them
// are plain deflate, not encrypted, and the only entry of their name and size.
struct MemberPrefetch::FastZipMembers {
    int fd = -1;
    std::vector<ZipEntry> entries;
    std::vector<bool> eligible;

    static std::unique_ptr<const FastZipMembers> Read(ArchiveFormat format, int fd) {
        if (format != ArchiveFormat::Zip || !ZipDeflateSource::Available()) return nullptr;
        auto entries = ReadZipDirectory(fd);
        if (!entries) return nullptr;
        auto m = std::make_unique<FastZipMembers>();
        m->fd = fd;
        m->entries = std::move(*entries);
        std::vector<const ZipEntry*> byKey;
        for (const ZipEntry& e : m->entries) byKey.push_back(&e);
        const auto key = [](const ZipEntry* e) { return std::tie(e->name, e->size); };
        std::sort(byKey.begin(), byKey.end(),
                  [&](const ZipEntry* a, const ZipEntry* b) { return key(a) < key(b); });
        std::vector<bool> unique(m->entries.size(), true);
        for (size_t i = 1; i < byKey.size(); ++i) {
            if (key(byKey[i - 1]) != key(byKey[i])) continue;
            unique[static_cast<size_t>(byKey[i - 1] - m->entries.data())] = false;
            unique[static_cast<size_t>(byKey[i] - m->entries.data())] = false;
        }
        m->eligible.resize(m->entries.size());
        for (size_t i = 0; i < m->entries.size(); ++i) {
            const ZipEntry& e = m->entries[i];
            m->eligible[i] = unique[i] && e.method == kDeflate && !(e.flags & kEncrypted);
        }
        return m;
    }

    // The central entry of libarchive's entry numbered ordinal and where its data
    // starts, when it is provably that entry and ISA-L can inflate it: same position
    // in the order, same name and size, a local header that agrees. libarchive takes
    // a local header's CRC and sizes where they are not zero, so they must match.
    std::optional<std::pair<const ZipEntry*, uint64_t>> Match(int64_t ordinal,
                                                              archive_entry* entry) const {
        const auto i = static_cast<size_t>(ordinal);
        if (ordinal < 0 || i >= entries.size() || !eligible[i]) return std::nullopt;
        const ZipEntry& e = entries[i];
        const char* name = archive_entry_pathname(entry);
        if (!name || e.name != name) return std::nullopt;
        if (archive_entry_size_is_set(entry) &&
            static_cast<uint64_t>(archive_entry_size(entry)) != e.size)
            return std::nullopt;
        auto local = ReadZipLocalHeader(fd, e.localOffset);
        if (!local) return std::nullopt;
        const ZipEntry& l = local->entry;
        if (l.name != e.name || l.method != kDeflate || (l.flags & kEncrypted) ||
            (l.crc != 0 && l.crc != e.crc) ||
            (l.compressedSize != 0 && l.compressedSize != e.compressedSize) ||
            (l.size != 0 && l.size != kUnknownSize && l.size != e.size))
            return std::nullopt;
        return std::pair{&e, local->dataOffset};
    }
};

struct MemberPrefetch::Worker {
    Worker(ArchiveReader r, unsigned i, unsigned n, const FastZipMembers* z)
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
                fast.Start(zip->fd, *match->first, match->second, reader.Data());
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
    const FastZipMembers* zip;  // null: every member from libarchive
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

MemberPrefetch::MemberPrefetch(std::unique_ptr<const FastZipMembers> zip,
                               std::vector<std::unique_ptr<Worker>> workers)
    : zip_(std::move(zip)), workers_(std::move(workers)), data_(std::make_unique<MemberData>()) {
    for (auto& w : workers_) w->thread = std::jthread([worker = w.get()] { worker->Run(); });
}

MemberPrefetch::~MemberPrefetch() {
    for (auto& w : workers_) w->queue.Close();
    for (auto& w : workers_) w->thread = {};  // joins
}

bool WorthInflatingAhead(int64_t compressedSize) {
    return std::thread::hardware_concurrency() > 1 && compressedSize >= kMinInputSize;
}

std::unique_ptr<MemberPrefetch> MemberPrefetch::Start(ArchiveFormat format, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !WorthInflatingAhead(st.st_size)) return nullptr;
    return StartWorkers(format, fd, std::min(std::thread::hardware_concurrency(), kMaxWorkers));
}

std::unique_ptr<MemberPrefetch> MemberPrefetch::StartWorkers(ArchiveFormat format, int fd,
                                                             unsigned count) {
    count = std::max(count, 1u);
    auto zip = FastZipMembers::Read(format, fd);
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
