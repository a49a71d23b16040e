#include "doctotext/keywords/LiteralDatabase.hpp"

#include "common/UsableCores.hpp"
#include "doctotext/keywords/Ignorables.hpp"

#ifdef DLP_HAVE_VECTORSCAN
#include <hs/hs.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#endif

namespace dlp::doctotext {

#ifdef DLP_HAVE_VECTORSCAN

namespace {

// Scratch space is per thread; it grows to fit every database this thread scans.
// Asking Vectorscan whether it fits checks the whole database (about 20 us for a thousand
// keywords, on every piece), so the thread remembers the last database it fits; databases
// are told apart by a serial number, which unlike an address is never used again.
struct ThreadScratch {
    hs_scratch_t* scratch = nullptr;
    uint64_t fits = 0;
    ~ThreadScratch() { hs_free_scratch(scratch); }
};

std::atomic<uint64_t> lastSerial{0};

hs_scratch_t* ScratchFor(const hs_database_t* db, uint64_t serial) {
    thread_local ThreadScratch tls;
    if (tls.fits == serial) return tls.scratch;
    if (hs_alloc_scratch(db, &tls.scratch) != HS_SUCCESS) return nullptr;
    tls.fits = serial;
    return tls.scratch;
}

// Ids from this one on are ignorable characters, not keywords.
constexpr unsigned kFirstIgnorableId = 0x80000000u;

struct Found {
    uint32_t& best;
    bool ignorable = false;
};

int OnMatch(unsigned int id, unsigned long long, unsigned long long, unsigned int, void* ctx) {
    auto& found = *static_cast<Found*>(ctx);
    if (id >= kFirstIgnorableId) {
        found.ignorable = true;
        return 1;  // the piece is scanned again without them
    }
    if (id < found.best) found.best = id;
    return found.best == 0 ? 1 : 0;  // nothing can beat the first keyword: stop
}

// A piece this large is scanned in parts on several cores, each part at least half
// of this; a part looks for a stop between steps. A large text file arrives in pieces of
// this size (kLargeTextPiece).
constexpr size_t kPartsFrom = size_t{8} << 20;
constexpr size_t kPartStep = size_t{1} << 20;
constexpr unsigned kMaxParts = 4;

struct SharedBest {
    std::atomic<uint32_t> best;
    std::atomic<bool> ignorable{false};
    bool Over() const {
        return best.load(std::memory_order_relaxed) == 0 ||
               ignorable.load(std::memory_order_relaxed);
    }
    void Lower(uint32_t id) {
        uint32_t cur = best.load(std::memory_order_relaxed);
        while (id < cur && !best.compare_exchange_weak(cur, id, std::memory_order_relaxed)) {
        }
    }
};

int OnPartMatch(unsigned int id, unsigned long long, unsigned long long, unsigned int, void* ctx) {
    auto& shared = *static_cast<SharedBest*>(ctx);
    if (id >= kFirstIgnorableId)
        shared.ignorable = true;
    else
        shared.Lower(id);
    return shared.Over() ? 1 : 0;
}

// One part of a piece on a stream of its own, so that matches across its steps are found.
// False if the scan could not run.
bool ScanPart(const hs_database_t* db, uint64_t serial, std::string_view bytes,
              SharedBest& shared) {
    hs_scratch_t* scratch = ScratchFor(db, serial);
    hs_stream_t* stream = nullptr;
    if (!scratch || hs_open_stream(db, 0, &stream) != HS_SUCCESS) return false;
    bool ok = true;
    while (!bytes.empty() && !shared.Over()) {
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
    static const unsigned cores = dlp::UsableCores();
    if (size < kPartsFrom || longest > kPartStep) return 1;
    return static_cast<unsigned>(std::min<size_t>({cores, kMaxParts, size / (kPartsFrom / 2)}));
}

}  // namespace

struct LiteralDatabase::Impl {
    hs_database_t* db = nullptr;
    uint64_t serial = 0;
    size_t longest = 0;  // bytes of the longest keyword
    ~Impl() { hs_free_database(db); }
};

struct LiteralStream::Impl {
    const LiteralDatabase::Impl* db = nullptr;
    hs_stream_t* stream = nullptr;
    hs_stream_t* before = nullptr;  // the stream as it was before the piece being fed
    bool done = false;
    ~Impl() {
        Close();
        if (before) hs_close_stream(before, nullptr, nullptr, nullptr);
    }
    void Close() {
        if (stream) hs_close_stream(stream, nullptr, nullptr, nullptr);
        stream = nullptr;
    }
    // Scans on the stream; false once it is over (stopped by the first keyword or an
    // ignorable character, or failed).
    bool Scan(std::string_view bytes, hs_scratch_t* scratch, Found& found);
    // Scans a large piece in parts, each on its own core.
    bool ScanInParts(std::string_view piece, unsigned parts, hs_scratch_t* scratch, Found& found);
};

bool LiteralStream::Impl::Scan(std::string_view bytes, hs_scratch_t* scratch, Found& found) {
    // Vectorscan takes lengths of 32 bits.
    constexpr size_t kMaxScan = size_t{1} << 30;
    while (!bytes.empty() && found.best != 0) {
        const size_t n = std::min(bytes.size(), kMaxScan);
        if (hs_scan_stream(stream, bytes.data(), static_cast<unsigned>(n), 0, scratch, OnMatch,
                           &found) != HS_SUCCESS)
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
                                      Found& found) {
    const size_t overlap = db->longest - 1;
    if (!Scan(piece.substr(0, overlap), scratch, found)) return false;
    Close();
    SharedBest shared{found.best};
    std::atomic<bool> ok{true};
    const size_t partSize = piece.size() / parts;
    auto part = [&](unsigned i) {
        const size_t from = i * partSize;
        const size_t to = i + 1 == parts ? piece.size() : from + partSize + overlap;
        if (!ScanPart(db->db, db->serial, piece.substr(from, to - from), shared)) ok = false;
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
    found.best = shared.best.load();
    found.ignorable = shared.ignorable.load();
    if (!ok || found.best == 0 || found.ignorable ||
        hs_open_stream(db->db, 0, &stream) != HS_SUCCESS)
        return false;
    return Scan(piece.substr(piece.size() - overlap), scratch, found);
}

// Parts overlap by the longest literal less one byte, ignorable ones included.
size_t LongestLiteral(const std::vector<std::string>& keywords, size_t active) {
    size_t longest = kLongestIgnorable;
    for (size_t i = 0; i < active; ++i) longest = std::max(longest, keywords[i].size());
    return longest;
}

std::unique_ptr<const LiteralDatabase> LiteralDatabase::Adopt(hs_database* db, size_t longest) {
    std::unique_ptr<LiteralDatabase> out(new LiteralDatabase);
    out->impl_ = std::make_unique<Impl>();
    out->impl_->db = db;
    out->impl_->serial = ++lastSerial;
    out->impl_->longest = longest;
    if (!ScratchFor(db, out->impl_->serial)) return nullptr;
    return out;
}

std::string LiteralDatabase::Serialize() const {
    char* bytes = nullptr;
    size_t length = 0;
    if (hs_serialize_database(impl_->db, &bytes, &length) != HS_SUCCESS) return {};
    std::string out(bytes, length);
    std::free(bytes);  // Vectorscan's default allocator
    return out;
}

std::unique_ptr<const LiteralDatabase> LiteralDatabase::Deserialize(
    std::string_view bytes, const std::vector<std::string>& keywords, size_t active) {
    // Vectorscan checks the bytes' version, processor and size before it takes them.
    if (active == 0 || hs_valid_platform() != HS_SUCCESS) return nullptr;
    hs_database_t* db = nullptr;
    if (hs_deserialize_database(bytes.data(), bytes.size(), &db) != HS_SUCCESS) return nullptr;
    // Only a streaming database has a stream size.
    size_t streamSize = 0;
    if (hs_stream_size(db, &streamSize) != HS_SUCCESS) {
        hs_free_database(db);
        return nullptr;
    }
    return Adopt(db, LongestLiteral(keywords, active));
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
    for (size_t i = 0; i < std::size(kIgnorables); ++i) {
        exprs.push_back(kIgnorables[i].data());
        lens.push_back(kIgnorables[i].size());
        flags.push_back(0);  // reported in every piece that holds one
        ids.push_back(kFirstIgnorableId + static_cast<unsigned>(i));
    }
    hs_database_t* db = nullptr;
    hs_compile_error_t* err = nullptr;
    if (hs_compile_lit_multi(exprs.data(), flags.data(), ids.data(), lens.data(),
                             static_cast<unsigned>(exprs.size()), HS_MODE_STREAM, nullptr, &db,
                             &err) != HS_SUCCESS) {
        hs_free_compile_error(err);
        return nullptr;
    }
    return Adopt(db, LongestLiteral(keywords, active));
}

LiteralDatabase::~LiteralDatabase() = default;

LiteralStream::LiteralStream(const LiteralDatabase& db) : impl_(std::make_unique<Impl>()) {
    impl_->db = db.impl_.get();
    if (hs_open_stream(impl_->db->db, 0, &impl_->stream) != HS_SUCCESS) impl_->stream = nullptr;
}

LiteralStream::~LiteralStream() = default;

bool LiteralStream::Feed(std::string_view piece, uint32_t& best) {
    if (impl_->done || best == 0) return true;
    hs_scratch_t* scratch = ScratchFor(impl_->db->db, impl_->db->serial);
    // The stream before the piece, to go back to when the piece holds an ignorable
    // character.
    const bool kept = impl_->stream && scratch &&
                      (impl_->before ? hs_reset_and_copy_stream(impl_->before, impl_->stream,
                                                                nullptr, nullptr, nullptr)
                                     : hs_copy_stream(&impl_->before, impl_->stream)) == HS_SUCCESS;
    if (!kept) {
        impl_->done = true;
        return true;
    }
    Found found{best};
    const unsigned parts = PartsFor(piece.size(), impl_->db->longest);
    const bool going = parts > 1 ? impl_->ScanInParts(piece, parts, scratch, found)
                                 : impl_->Scan(piece, scratch, found);
    if (found.ignorable && best != 0) {
        impl_->Close();
        impl_->stream = std::exchange(impl_->before, nullptr);
        return false;
    }
    if (!going) impl_->done = true;  // stopped by the first keyword (or failed): the stream is over
    return true;
}

#else  // without Vectorscan: never compiled, so never scanned

struct LiteralDatabase::Impl {};
struct LiteralStream::Impl {};

std::unique_ptr<const LiteralDatabase> LiteralDatabase::Compile(const std::vector<std::string>&,
                                                                size_t) {
    return nullptr;
}
std::string LiteralDatabase::Serialize() const {
    return {};
}
std::unique_ptr<const LiteralDatabase> LiteralDatabase::Deserialize(std::string_view,
                                                                    const std::vector<std::string>&,
                                                                    size_t) {
    return nullptr;
}
LiteralDatabase::~LiteralDatabase() = default;
LiteralStream::LiteralStream(const LiteralDatabase&) {}
LiteralStream::~LiteralStream() = default;
bool LiteralStream::Feed(std::string_view, uint32_t&) {
    return true;
}

#endif

}  // namespace dlp::doctotext
