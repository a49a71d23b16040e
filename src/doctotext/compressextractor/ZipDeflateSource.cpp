/*
 * Inflates a member from 256 KiB reads into a 2 MiB output buffer and hands its bytes out from
 * there, keeping the newest ones back until the end of the stream has been checked. Start resets
 * the per-member state and must come before Read. Read copies out what may be released and calls
 * InflateSome for more. When that returns false, FromFallback skips what the caller already has
 * and serves the rest, so the caller sees one unbroken stream.
 */
#include "doctotext/compressextractor/ZipDeflateSource.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef DLP_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace dlp::doctotext::compress {
namespace {

constexpr size_t kOutputBuffer = size_t{2} << 20;
// Below this much room at the end of the output buffer, the held bytes move to its start.
constexpr size_t kMinRoom = size_t{512} << 10;
constexpr size_t kInputBuffer = size_t{256} << 10;

}  // namespace

struct ZipDeflateSource::State {
    ByteSource* fallback = nullptr;
    // Once set, this stays set until the next Start, so a member does not go back to ISA-L after
    // the switch.
    bool fallingBack = true;

    // Drops what ISA-L has delivered from the fallback, then reads from it.
    Result<size_t> FromFallback(char* dst, size_t n) {
        if (!fallingBack) {
            fallingBack = true;
            // With 600 KiB delivered the scratch buffer is 256 KiB, and the skip takes at least
            // three reads.
            std::vector<char> scratch(std::min<uint64_t>(delivered, kInputBuffer));
            while (delivered > 0) {
                auto got =
                    fallback->Read(scratch.data(), std::min<uint64_t>(delivered, scratch.size()));
                if (!got || *got == 0) return got;
                delivered -= *got;
            }
        }
        return fallback->Read(dst, n);
    }

    // Counts bytes given to the caller, not bytes inflated: what is still held back must come from
    // the fallback after a switch.
    uint64_t delivered = 0;

#ifdef DLP_HAVE_ISAL
    int fd = -1;
    ZipEntry entry;
    uint64_t inOffset = 0;
    uint64_t inLeft = 0;
    uint64_t produced = 0;
    uint32_t crc = 0;
    bool verified = false;  // the stream ended exactly, size and CRC as the entry says
    inflate_state inflater{};
    std::unique_ptr<char[]> out;
    size_t outBegin = 0;
    size_t outEnd = 0;
    std::unique_ptr<uint8_t[]> in;

    // More output; false when ISA-L cannot give the member as libarchive would.
    bool InflateSome() {
        // Read calls this with at most kHoldBack (512 KiB) undelivered, so after the move at least
        // 1.5 MiB is free. Without the move ISA-L would run out of room to write.
        if (outEnd > kOutputBuffer - kMinRoom) {
            std::memmove(out.get(), out.get() + outBegin, outEnd - outBegin);
            outEnd -= outBegin;
            outBegin = 0;
        }
        if (inflater.avail_in == 0 && inLeft > 0) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(inLeft, kInputBuffer));
            ssize_t got;
            do {
                got = ::pread(fd, in.get(), want, static_cast<off_t>(inOffset));
            } while (got < 0 && errno == EINTR);
            // An end of file here means the data is shorter than compressedSize, which is left to
            // the fallback like a read error.
            if (got <= 0) return false;
            inOffset += static_cast<uint64_t>(got);
            inLeft -= static_cast<uint64_t>(got);
            inflater.next_in = in.get();
            inflater.avail_in = static_cast<uint32_t>(got);
        }
        const uint32_t inBefore = inflater.avail_in;
        auto* const at = reinterpret_cast<uint8_t*>(out.get() + outEnd);
        inflater.next_out = at;
        inflater.avail_out = static_cast<uint32_t>(kOutputBuffer - outEnd);
        const int r = isal_inflate(&inflater);
        const size_t made = static_cast<size_t>(inflater.next_out - at);
        crc = crc32_gzip_refl(crc, at, made);
        outEnd += made;
        produced += made;
        // Checking produced on each round stops a stream that inflates past its declared size
        // without waiting for its end.
        if (r < 0 || produced > entry.size) return false;
        if (inflater.block_state == ISAL_BLOCK_FINISH) {
            // ISA-L may have pulled whole bytes into its bit buffer without using them. With 17
            // bits there, 17 / 8 = 2 bytes count as unused and the member is not verified; up to 7
            // padding bits are allowed.
            const uint64_t unused =
                inflater.avail_in + uint64_t(inflater.read_in_length / 8) + inLeft;
            verified = unused == 0 && produced == entry.size && crc == entry.crc;
            return verified;
        }
        // No progress: the input is used up before the end of the stream.
        return made > 0 || inflater.avail_in != inBefore;
    }
#endif
};

bool ZipDeflateSource::Available() {
#ifdef DLP_HAVE_ISAL
    return true;
#else
    return false;
#endif
}

ZipDeflateSource::ZipDeflateSource() : s_(std::make_unique<State>()) {}
ZipDeflateSource::~ZipDeflateSource() = default;

void ZipDeflateSource::Start(int fd, const ZipEntry& entry, uint64_t dataOffset,
                             ByteSource& fallback) {
    State& s = *s_;
    s.fallback = &fallback;
    s.delivered = 0;
#ifdef DLP_HAVE_ISAL
    s.fallingBack = false;
    s.fd = fd;
    s.entry = entry;
    s.inOffset = dataOffset;
    s.inLeft = entry.compressedSize;
    s.produced = 0;
    s.crc = 0;
    s.verified = false;
    isal_inflate_init(&s.inflater);
    // ZIP members are raw deflate without a gzip or zlib wrapper; InflateSome computes the CRC
    // itself.
    s.inflater.crc_flag = ISAL_DEFLATE;
    if (!s.out) s.out = std::make_unique_for_overwrite<char[]>(kOutputBuffer);
    if (!s.in) s.in = std::make_unique_for_overwrite<uint8_t[]>(kInputBuffer);
    s.outBegin = s.outEnd = 0;
#else
    (void)fd;
    (void)entry;
    (void)dataOffset;
    s.fallingBack = true;
#endif
}

Result<size_t> ZipDeflateSource::Read(char* dst, size_t n) {
    State& s = *s_;
    if (s.fallingBack) return s.FromFallback(dst, n);
#ifdef DLP_HAVE_ISAL
    for (;;) {
        const size_t held = s.outEnd - s.outBegin;
        // With 700 KiB held before the end, 188 KiB may go out. A member of 512 KiB or less gives
        // nothing until it is verified.
        const size_t ready = s.verified ? held : (held > kHoldBack ? held - kHoldBack : 0);
        if (ready > 0 || s.verified) {
            const size_t k = std::min(n, ready);
            if (k > 0) std::memcpy(dst, s.out.get() + s.outBegin, k);
            s.outBegin += k;
            s.delivered += k;
            return k;
        }
        // Bytes still held are dropped here; they were not added to delivered, so the fallback
        // supplies them.
        if (!s.InflateSome()) return s.FromFallback(dst, n);
    }
#else
    return s.FromFallback(dst, n);
#endif
}

}  // namespace dlp::doctotext::compress
