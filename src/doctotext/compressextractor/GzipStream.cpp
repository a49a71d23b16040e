#include "doctotext/compressextractor/GzipStream.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "doctotext/compressextractor/GzipHeader.hpp"

#ifdef DLP_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

namespace dlp::doctotext::compress {
namespace {

constexpr size_t kInputBlock = 65536;

// Whether the input after a member is no further member: bytes without the gzip
// magic (zero padding, garbage), which gunzip ignores after the last member.
bool IsTrailingData(const uint8_t* next, size_t avail) {
    return avail > 0 && (next[0] != 0x1F || (avail > 1 && next[1] != 0x8B));
}

}  // namespace

Result<size_t> GzipStream::Read(char* dst, size_t n) {
    if (n == 0) return size_t{0};
    if (aheadPos_ < ahead_.size()) {
        const size_t take = std::min(n, ahead_.size() - aheadPos_);
        std::memcpy(dst, ahead_.data() + aheadPos_, take);
        aheadPos_ += take;
        if (aheadPos_ == ahead_.size()) {
            ahead_.clear();
            aheadPos_ = 0;
        }
        return take;
    }
    while (!ended_) {
        if (auto st = Refill(); !st) return Fail(st.error());
        if (Buffered() == 0 && inputEnded_) return Fail("unexpected EOF");
        auto got = Inflate(dst, n);
        if (!got) return got;
        if (*got > 0) return got;
    }
    return size_t{0};
}

#ifdef DLP_HAVE_ISAL

// Each member's header is read by GzipHeader; ISA-L inflates the deflate data and
// checks the trailer's CRC and length.
struct GzipStream::Inflater {
    inflate_state state{};
    GzipHeader header;
    bool inHeader = true;

    size_t Buffered() const { return state.avail_in; }
    void SetInput(char* data, size_t n) {
        state.next_in = reinterpret_cast<uint8_t*>(data);
        state.avail_in = static_cast<uint32_t>(n);
    }

    // Reads header bytes from the buffered input; true once the header is through.
    Result<bool> ReadHeader() {
        std::string_view in(reinterpret_cast<const char*>(state.next_in), state.avail_in);
        auto done = header.Feed(in);
        state.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in.data()));
        state.avail_in = static_cast<uint32_t>(in.size());
        if (done && *done) {
            const uint8_t* next = state.next_in;
            const uint32_t avail = state.avail_in;
            isal_inflate_reset(&state);
            state.next_in = const_cast<uint8_t*>(next);
            state.avail_in = avail;
            state.crc_flag = ISAL_GZIP_NO_HDR_VER;
            inHeader = false;
        }
        return done;
    }
};

namespace {

Error IsalError(int rc) {
    switch (rc) {
        case ISAL_INCORRECT_CHECKSUM:
            return Error("gzip: incorrect data check");
        case ISAL_INVALID_BLOCK:
            return Error("gzip: invalid block");
        case ISAL_INVALID_SYMBOL:
            return Error("gzip: invalid code");
        case ISAL_INVALID_LOOKBACK:
            return Error("gzip: invalid distance too far back");
        default:
            return Error("gzip: inflate error " + std::to_string(rc));
    }
}

}  // namespace

Result<std::unique_ptr<GzipStream>> GzipStream::Open(ByteSource& input) {
    std::unique_ptr<GzipStream> s(new GzipStream(input));
    s->z_ = std::make_unique<Inflater>();
    isal_inflate_init(&s->z_->state);
    for (;;) {
        if (auto r = s->Refill(); !r) return Fail(r.error());
        if (s->Buffered() == 0) {
            // Nothing at all is no gzip stream; a cut header is a short one.
            return Fail(s->z_->header.Started() ? "unexpected EOF" : "EOF");
        }
        auto done = s->z_->ReadHeader();
        if (!done) return Fail(done.error());
        if (*done) break;
    }
    s->name_ = s->z_->header.Name();
    return s;
}

// One inflate step into dst: continues into a following member at a member end.
Result<size_t> GzipStream::Inflate(char* dst, size_t n) {
    inflate_state& s = z_->state;
    if (z_->inHeader) {
        if (!z_->header.Started() && IsTrailingData(s.next_in, s.avail_in)) {
            ended_ = true;
            return size_t{0};
        }
        // Another member follows; its header is checked as it is read.
        auto done = z_->ReadHeader();
        if (!done) return Fail(done.error());
        if (!*done) return size_t{0};
    }
    s.next_out = reinterpret_cast<uint8_t*>(dst);
    s.avail_out = static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX));
    const uint32_t before = s.avail_out;
    const int rc = isal_inflate(&s);
    const size_t produced = before - s.avail_out;
    if (rc < 0) return Fail(IsalError(rc));
    if (s.block_state == ISAL_BLOCK_FINISH) {
        z_->header = GzipHeader();
        z_->inHeader = true;
        if (auto st = Refill(); !st) return Fail(st.error());
        if (s.avail_in == 0 && inputEnded_) ended_ = true;
    }
    return produced;
}

#else  // zlib

struct GzipStream::Inflater {
    z_stream z{};
    gz_header header{};
    bool initialised = false;
    ~Inflater() {
        if (initialised) inflateEnd(&z);
    }

    size_t Buffered() const { return z.avail_in; }
    void SetInput(char* data, size_t n) {
        z.next_in = reinterpret_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(n);
    }
};

namespace {

constexpr size_t kHeaderProbe = 4096;
constexpr int kGzipOnly = 15 + 16;

Error ZlibError(const z_stream& z, int rc) {
    if (rc == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect header check") == 0)
        return Error("gzip: invalid header");
    return Error(std::string("gzip: ") + (z.msg ? z.msg : zError(rc)));
}

}  // namespace

Result<std::unique_ptr<GzipStream>> GzipStream::Open(ByteSource& input) {
    std::unique_ptr<GzipStream> s(new GzipStream(input));
    s->z_ = std::make_unique<Inflater>();
    Inflater& zi = *s->z_;
    if (inflateInit2(&zi.z, kGzipOnly) != Z_OK) return Fail("gzip: out of memory");
    zi.initialised = true;
    std::string name(GzipHeader::kMaxName + 1, '\0');
    zi.header.name = reinterpret_cast<Bytef*>(name.data());
    zi.header.name_max = static_cast<uInt>(name.size() - 1);
    inflateGetHeader(&zi.z, &zi.header);
    // Decompress until the header is through; what comes out on the way is kept.
    std::string probe(kHeaderProbe, '\0');
    while (zi.header.done == 0) {
        if (auto st = s->Refill(); !st) return Fail(st.error());
        if (zi.z.avail_in == 0) {
            // Nothing at all is no gzip stream; a cut header is a short one.
            return Fail(zi.z.total_in == 0 ? "EOF" : "unexpected EOF");
        }
        auto got = s->Inflate(probe.data(), probe.size());
        if (!got) return Fail(got.error());
        s->ahead_.append(probe, 0, *got);
        if (s->ended_) break;
    }
    zi.header.name = nullptr;
    s->name_.assign(name.data(), strnlen(name.data(), name.size()));
    return s;
}

// One inflate step into dst: continues into a following member at a member end.
Result<size_t> GzipStream::Inflate(char* dst, size_t n) {
    z_stream& z = z_->z;
    z.next_out = reinterpret_cast<Bytef*>(dst);
    z.avail_out = static_cast<uInt>(std::min<size_t>(n, UINT32_MAX));
    const uInt before = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = before - z.avail_out;
    if (rc == Z_STREAM_END) {
        if (auto st = Refill(); !st) return Fail(st.error());
        if ((z.avail_in == 0 && inputEnded_) || IsTrailingData(z.next_in, z.avail_in)) {
            ended_ = true;
        } else {
            // Another member follows; its header is checked as it is read.
            if (inflateReset(&z) != Z_OK) return Fail("gzip: reset failed");
        }
        return produced;
    }
    if (rc == Z_OK || (rc == Z_BUF_ERROR && produced > 0)) return produced;
    if (rc == Z_BUF_ERROR) return size_t{0};  // needs more input
    return Fail(ZlibError(z, rc));
}

#endif

// Here, where the engine's state is a complete type.
GzipStream::GzipStream(ByteSource& input) : input_(input) {}
GzipStream::~GzipStream() = default;

Status GzipStream::Refill() {
    if (Buffered() > 0 || inputEnded_) return {};
    in_.resize(kInputBlock);
    auto got = input_.Read(in_.data(), in_.size());
    if (!got) return Fail(got.error());
    in_.resize(*got);
    if (*got == 0) inputEnded_ = true;
    z_->SetInput(in_.data(), in_.size());
    return {};
}

size_t GzipStream::Buffered() const {
    return z_->Buffered();
}

}  // namespace dlp::doctotext::compress
