#include "doctotext/keywords/LiteralDatabase.hpp"

#ifdef DLP_HAVE_VECTORSCAN
#include <hs/hs.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>
#endif

namespace dlp::doctotext {

#ifdef DLP_HAVE_VECTORSCAN

namespace {

// Scratch space is per thread; it grows to fit every database this thread scans.
struct ThreadScratch {
    hs_scratch_t* scratch = nullptr;
    ~ThreadScratch() { hs_free_scratch(scratch); }
};

hs_scratch_t* ScratchFor(const hs_database_t* db) {
    thread_local ThreadScratch tls;
    if (hs_alloc_scratch(db, &tls.scratch) != HS_SUCCESS) return nullptr;
    return tls.scratch;
}

int OnMatch(unsigned int id, unsigned long long, unsigned long long, unsigned int, void* ctx) {
    uint32_t& best = *static_cast<uint32_t*>(ctx);
    if (id < best) best = id;
    return best == 0 ? 1 : 0;  // nothing can beat the first keyword: stop
}

// A piece this large is scanned in parts on several cores, each part at least half
// of this; a part looks for a stop between steps.
constexpr size_t kPartsFrom = size_t{16} << 20;
constexpr size_t kPartStep = size_t{1} << 20;
constexpr unsigned kMaxParts = 4;

struct SharedBest {
    std::atomic<uint32_t> best;
    void Lower(uint32_t id) {
        uint32_t cur = best.load(std::memory_order_relaxed);
        while (id < cur && !best.compare_exchange_weak(cur, id, std::memory_order_relaxed)) {
        }
    }
};

int OnPartMatch(unsigned int id, unsigned long long, unsigned long long, unsigned int, void* ctx) {
    auto& shared = *static_cast<SharedBest*>(ctx);
    shared.Lower(id);
    return shared.best.load(std::memory_order_relaxed) == 0 ? 1 : 0;
}

// One part of a piece on a stream of its own, so that matches across its steps are found.
// False if the scan could not run.
bool ScanPart(const hs_database_t* db, std::string_view bytes, SharedBest& shared) {
    hs_scratch_t* scratch = ScratchFor(db);
    hs_stream_t* stream = nullptr;
    if (!scratch || hs_open_stream(db, 0, &stream) != HS_SUCCESS) return false;
    bool ok = true;
    while (!bytes.empty() && shared.best.load(std::memory_order_relaxed) != 0) {
        const size_t n = std::min(bytes.size(), kPartStep);
        const hs_error_t rc = hs_scan_stream(stream, bytes.data(), static_cast<unsigned>(n), 0,
                                             scratch, OnPartMatch, &shared);
        if (rc != HS_SUCCESS) {
            ok = rc == HS_SCAN_TERMINATED;
            break;
        }
        bytes.remove_prefix(n);
    }
    hs_close_stream(stream, nullptr, nullptr, nullptr);
    return ok;
}

// How many parts a piece of `size` bytes is scanned in (1: in one pass).
unsigned PartsFor(size_t size, size_t longest) {
    static const unsigned cores = std::thread::hardware_concurrency();
    if (size < kPartsFrom || longest > kPartStep) return 1;
    return static_cast<unsigned>(std::min<size_t>({cores, kMaxParts, size / (kPartsFrom / 2)}));
}

}  // namespace

struct LiteralDatabase::Impl {
    hs_database_t* db = nullptr;
    size_t longest = 0;  // bytes of the longest keyword
    ~Impl() { hs_free_database(db); }
};

struct LiteralStream::Impl {
    const LiteralDatabase::Impl* db = nullptr;
    hs_stream_t* stream = nullptr;
    bool done = false;
    ~Impl() { Close(); }
    void Close() {
        if (stream) hs_close_stream(stream, nullptr, nullptr, nullptr);
        stream = nullptr;
    }
    // Scans on the stream; false once it is over (stopped by the first keyword, or failed).
    bool Scan(std::string_view bytes, hs_scratch_t* scratch, uint32_t& best);
    // Scans a large piece in parts, each on its own core.
    bool ScanInParts(std::string_view piece, unsigned parts, hs_scratch_t* scratch, uint32_t& best);
};

bool LiteralStream::Impl::Scan(std::string_view bytes, hs_scratch_t* scratch, uint32_t& best) {
    // Vectorscan takes lengths of 32 bits.
    constexpr size_t kMaxScan = size_t{1} << 30;
    while (!bytes.empty() && best != 0) {
        const size_t n = std::min(bytes.size(), kMaxScan);
        if (hs_scan_stream(stream, bytes.data(), static_cast<unsigned>(n), 0, scratch, OnMatch,
                           &best) != HS_SUCCESS)
            return false;
        bytes.remove_prefix(n);
    }
    return true;
}

// The stream scans the piece's first bytes, for keywords that began in earlier pieces,
// and is then replaced by one fed the piece's last bytes, the history the next piece
// needs. In between, part i scans from its start to the start of part i + 1 plus the
// longest keyword less one byte, so every keyword starting in it ends in it.
bool LiteralStream::Impl::ScanInParts(std::string_view piece, unsigned parts, hs_scratch_t* scratch,
                                      uint32_t& best) {
    const size_t overlap = db->longest - 1;
    if (!Scan(piece.substr(0, overlap), scratch, best)) return false;
    Close();
    SharedBest shared{best};
    std::atomic<bool> ok{true};
    const size_t partSize = piece.size() / parts;
    auto part = [&](unsigned i) {
        const size_t from = i * partSize;
        const size_t to = i + 1 == parts ? piece.size() : from + partSize + overlap;
        if (!ScanPart(db->db, piece.substr(from, to - from), shared)) ok = false;
    };
    std::vector<std::jthread> helpers;
    unsigned started = 1;
    try {
        for (; started < parts; ++started) helpers.emplace_back(part, started);
    } catch (const std::system_error&) {
        // No thread to be had: the parts left are scanned here.
    }
    part(0);
    for (unsigned i = started; i < parts; ++i) part(i);
    helpers.clear();  // joins
    best = shared.best.load();
    if (!ok || best == 0 || hs_open_stream(db->db, 0, &stream) != HS_SUCCESS) return false;
    return Scan(piece.substr(piece.size() - overlap), scratch, best);
}

std::unique_ptr<const LiteralDatabase> LiteralDatabase::Compile(
    const std::vector<std::string>& keywords, size_t active) {
    if (active == 0 || hs_valid_platform() != HS_SUCCESS) return nullptr;
    std::vector<const char*> exprs;
    std::vector<size_t> lens;
    std::vector<unsigned> flags, ids;
    for (size_t i = 0; i < active; ++i) {
        exprs.push_back(keywords[i].data());
        lens.push_back(keywords[i].size());
        flags.push_back(HS_FLAG_SINGLEMATCH);  // one report per keyword is all we need
        ids.push_back(static_cast<unsigned>(i));
    }
    const size_t longest = *std::max_element(lens.begin(), lens.end());
    hs_database_t* db = nullptr;
    hs_compile_error_t* err = nullptr;
    if (hs_compile_lit_multi(exprs.data(), flags.data(), ids.data(), lens.data(),
                             static_cast<unsigned>(active), HS_MODE_STREAM, nullptr, &db,
                             &err) != HS_SUCCESS) {
        hs_free_compile_error(err);
        return nullptr;
    }
    std::unique_ptr<LiteralDatabase> out(new LiteralDatabase);
    out->impl_ = std::make_unique<Impl>();
    out->impl_->db = db;
    out->impl_->longest = longest;
    if (!ScratchFor(db)) return nullptr;
    return out;
}

LiteralDatabase::~LiteralDatabase() = default;

LiteralStream::LiteralStream(const LiteralDatabase& db) : impl_(std::make_unique<Impl>()) {
    impl_->db = db.impl_.get();
    if (hs_open_stream(impl_->db->db, 0, &impl_->stream) != HS_SUCCESS) impl_->stream = nullptr;
}

LiteralStream::~LiteralStream() = default;

void LiteralStream::Feed(std::string_view piece, uint32_t& best) {
    if (impl_->done || best == 0) return;
    hs_scratch_t* scratch = ScratchFor(impl_->db->db);
    if (!impl_->stream || !scratch) {
        impl_->done = true;
        return;
    }
    const unsigned parts = PartsFor(piece.size(), impl_->db->longest);
    if (!(parts > 1 ? impl_->ScanInParts(piece, parts, scratch, best)
                    : impl_->Scan(piece, scratch, best)))
        impl_->done = true;  // stopped by the first keyword (or failed): the stream is over
}

#else  // without Vectorscan: never compiled, so never scanned

struct LiteralDatabase::Impl {};
struct LiteralStream::Impl {};

std::unique_ptr<const LiteralDatabase> LiteralDatabase::Compile(const std::vector<std::string>&,
                                                                size_t) {
    return nullptr;
}
LiteralDatabase::~LiteralDatabase() = default;
LiteralStream::LiteralStream(const LiteralDatabase&) {}
LiteralStream::~LiteralStream() = default;
void LiteralStream::Feed(std::string_view, uint32_t&) {}

#endif

}  // namespace dlp::doctotext
