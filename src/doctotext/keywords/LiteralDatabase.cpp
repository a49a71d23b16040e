#include "doctotext/keywords/LiteralDatabase.hpp"

#ifdef DLP_HAVE_VECTORSCAN
#include <hs/hs.h>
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

}  // namespace

struct LiteralDatabase::Impl {
    hs_database_t* db = nullptr;
    ~Impl() { hs_free_database(db); }
};

struct LiteralStream::Impl {
    const hs_database_t* db = nullptr;
    hs_stream_t* stream = nullptr;
    bool done = false;
    ~Impl() {
        if (stream) hs_close_stream(stream, nullptr, nullptr, nullptr);
    }
};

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
    if (!ScratchFor(db)) return nullptr;
    return out;
}

LiteralDatabase::~LiteralDatabase() = default;

LiteralStream::LiteralStream(const LiteralDatabase& db) : impl_(std::make_unique<Impl>()) {
    impl_->db = db.impl_->db;
    if (hs_open_stream(impl_->db, 0, &impl_->stream) != HS_SUCCESS) impl_->stream = nullptr;
}

LiteralStream::~LiteralStream() = default;

void LiteralStream::Feed(std::string_view piece, uint32_t& best) {
    if (impl_->done || best == 0) return;
    hs_scratch_t* scratch = ScratchFor(impl_->db);
    if (!impl_->stream || !scratch) {
        impl_->done = true;
        return;
    }
    // Vectorscan takes lengths of 32 bits.
    constexpr size_t kMaxScan = size_t{1} << 30;
    while (!piece.empty() && best != 0) {
        const size_t n = std::min(piece.size(), kMaxScan);
        if (hs_scan_stream(impl_->stream, piece.data(), static_cast<unsigned>(n), 0, scratch,
                           OnMatch, &best) != HS_SUCCESS) {
            impl_->done = true;  // stopped by the first keyword (or failed): the stream is over
            return;
        }
        piece.remove_prefix(n);
    }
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
