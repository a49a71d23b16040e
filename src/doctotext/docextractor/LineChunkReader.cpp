/*
 * Serves text in chunks that end with a line where they can. Next fills a chunk through Fill and,
 * if it stopped inside a line, reads blocks into the look-ahead and appends up to the next LF.
 * What lies past that LF stays in ahead_, and Fill hands it out first on the next call. Both set
 * ended_ when the source returns 0 and do not read it again after that.
 */
#include "doctotext/docextractor/LineChunkReader.hpp"

#include <cstring>

namespace dlp::doctotext {

namespace {
constexpr size_t kLineReadBlock = 64 * 1024;
}

Result<size_t> LineChunkReader::Fill(char* dst, size_t n) {
    size_t got = 0;
    const size_t buffered = std::min(n, ahead_.size() - aheadPos_);
    if (buffered > 0) {
        std::memcpy(dst, ahead_.data() + aheadPos_, buffered);
        aheadPos_ += buffered;
        got = buffered;
    }
    while (got < n && !ended_) {
        auto r = source_.Read(dst + got, n - got);
        if (!r) return Fail(r.error());
        if (*r == 0) ended_ = true;
        got += *r;
    }
    return got;
}

TextChunk LineChunkReader::Next() {
    TextChunk out;
    out.bytes.resize(chunkSize_);
    auto n = Fill(out.bytes.data(), chunkSize_);
    if (!n) {
        out.bytes.clear();
        out.readError = n.error();
        return out;
    }
    out.bytes.resize(*n);
    if (out.bytes.empty()) return out;
    const char last = out.bytes.back();
    // A CR counts as a line end here, so when a chunk stops between CR and LF, the LF opens the
    // next chunk.
    if (last == '\r' || last == '\n') return out;
    // Read on to the end of the line.
    for (;;) {
        if (aheadPos_ == ahead_.size()) {
            if (ended_) return out;
            ahead_.resize(kLineReadBlock);
            aheadPos_ = 0;
            auto r = source_.Read(ahead_.data(), kLineReadBlock);
            if (!r) {
                // The block was sized but not filled; left in place, Fill would hand it out as
                // data.
                ahead_.clear();
                out.bytes.clear();
                out.lineError = r.error();
                return out;
            }
            ahead_.resize(*r);
            if (*r == 0) {
                ended_ = true;
                return out;
            }
        }
        const char* start = ahead_.data() + aheadPos_;
        const size_t avail = ahead_.size() - aheadPos_;
        const void* lf = std::memchr(start, '\n', avail);
        // The LF goes with its line: with "ab\ncd" ahead, take is 3 and "cd" waits for the next
        // chunk. Without an LF the whole block is taken and another one read.
        const size_t take =
            lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : avail;
        out.bytes.append(start, take);
        aheadPos_ += take;
        if (lf) return out;
    }
}

}  // namespace dlp::doctotext
