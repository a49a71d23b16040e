#include "doctotext/compressextractor/GzipStream.hpp"

#include <algorithm>
#include <cstring>

namespace dlp::doctotext::compress {
namespace {

constexpr size_t kInputBlock = 65536;
constexpr size_t kHeaderProbe = 4096;
constexpr size_t kMaxHeaderName = 4096;
constexpr int kGzipOnly = 15 + 16;

Error ZlibError(const z_stream& z, int rc) {
    if (rc == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect header check") == 0)
        return Error("gzip: invalid header");
    return Error(std::string("gzip: ") + (z.msg ? z.msg : zError(rc)));
}

}  // namespace

GzipStream::GzipStream(ByteSource& input) : input_(input), nameBuf_(kMaxHeaderName, '\0') {}

GzipStream::~GzipStream() {
    if (initialised_) inflateEnd(&z_);
}

Status GzipStream::Refill() {
    if (z_.avail_in > 0 || inputEnded_) return {};
    in_.resize(kInputBlock);
    auto got = input_.Read(in_.data(), in_.size());
    if (!got) return Fail(got.error());
    in_.resize(*got);
    if (*got == 0) inputEnded_ = true;
    z_.next_in = reinterpret_cast<Bytef*>(in_.data());
    z_.avail_in = static_cast<uInt>(in_.size());
    return {};
}

Result<std::unique_ptr<GzipStream>> GzipStream::Open(ByteSource& input) {
    std::unique_ptr<GzipStream> s(new GzipStream(input));
    if (inflateInit2(&s->z_, kGzipOnly) != Z_OK) return Fail("gzip: out of memory");
    s->initialised_ = true;
    s->header_.name = reinterpret_cast<Bytef*>(s->nameBuf_.data());
    s->header_.name_max = static_cast<uInt>(s->nameBuf_.size() - 1);
    inflateGetHeader(&s->z_, &s->header_);
    // Decompress until the header is through; what comes out on the way is kept.
    std::string probe(kHeaderProbe, '\0');
    while (s->header_.done == 0) {
        if (auto st = s->Refill(); !st) return Fail(st.error());
        if (s->z_.avail_in == 0) {
            // Nothing at all is no gzip stream; a cut header is a short one.
            return Fail(s->z_.total_in == 0 ? "EOF" : "unexpected EOF");
        }
        auto got = s->Inflate(probe.data(), probe.size());
        if (!got) return Fail(got.error());
        s->ahead_.append(probe, 0, *got);
        if (s->ended_) break;
    }
    const char* name = s->nameBuf_.data();
    s->name_.assign(name, strnlen(name, s->nameBuf_.size()));
    return s;
}

// One inflate step into dst: continues into a following member at a member end.
Result<size_t> GzipStream::Inflate(char* dst, size_t n) {
    z_.next_out = reinterpret_cast<Bytef*>(dst);
    z_.avail_out = static_cast<uInt>(std::min<size_t>(n, UINT32_MAX));
    const uInt before = z_.avail_out;
    const int rc = inflate(&z_, Z_NO_FLUSH);
    const size_t produced = before - z_.avail_out;
    if (rc == Z_STREAM_END) {
        if (auto st = Refill(); !st) return Fail(st.error());
        if (z_.avail_in == 0 && inputEnded_) {
            ended_ = true;
        } else {
            // Another member follows; its header is checked as it is read.
            if (inflateReset(&z_) != Z_OK) return Fail("gzip: reset failed");
        }
        return produced;
    }
    if (rc == Z_OK || (rc == Z_BUF_ERROR && produced > 0)) return produced;
    if (rc == Z_BUF_ERROR) return size_t{0};  // needs more input
    return Fail(ZlibError(z_, rc));
}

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
        if (z_.avail_in == 0 && inputEnded_) return Fail("unexpected EOF");
        auto got = Inflate(dst, n);
        if (!got) return got;
        if (*got > 0) return got;
    }
    return size_t{0};
}

}  // namespace dlp::doctotext::compress
