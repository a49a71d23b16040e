#include "ole2/StreamReader.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace dlp::ole2 {

StreamReader::StreamReader(std::shared_ptr<const SectorTable> table, uint32_t first,
                           std::shared_ptr<SeekableSource> beneath, Kind k, uint64_t streamSize)
    : sat(std::move(table)),
      start(first),
      reader(std::move(beneath)),
      size_sector(k == Kind::Regular ? kSectorSize : kMiniSectorSize),
      size(streamSize),
      kind_(k) {
    // Only the end mark makes an empty stream; another start is taken as a sector before the table
    // is consulted.
    if (start == kEndOfChain)
        chainDone_ = true;
    else
        chain_.push_back(start);
}

uint64_t StreamReader::sector_pos(uint32_t n) const {
    if (kind_ == Kind::Regular) return (static_cast<uint64_t>(n) + 1) * kSectorSize;
    return static_cast<uint64_t>(n) * kMiniSectorSize;
}

Result<uint32_t> StreamReader::sectorAt(uint64_t index) {
    // Each pass adds a sector or records the end or an error, which the next pass returns. Sectors
    // already in chain_ skip the loop, so they stay readable after an error further on.
    while (index >= chain_.size()) {
        if (chainDone_) return kEndOfChain;
        if (chainError_) return Fail(*chainError_);
        uint32_t cur = chain_.back();
        if (cur >= sat->size()) {
            chainError_ = Error(fmt::format("sector {} outside its allocation table", cur));
            continue;
        }
        // cur has passed the range test and is still the first sector here, so marking it stays
        // within the table.
        if (visited_.empty()) {
            visited_.assign(sat->size(), false);
            visited_[chain_.front()] = true;  // the first sector, the only one so far
        }
        uint32_t next = (*sat)[cur];
        if (next == kEndOfChain) {
            chainDone_ = true;
            continue;
        }
        // A number past the table cannot be marked; it joins the chain and becomes an error when
        // its successor is wanted.
        if (next < visited_.size()) {
            if (visited_[next]) {
                chainError_ = Error(kChainLoopsText);
                continue;
            }
            visited_[next] = true;
        }
        chain_.push_back(next);
    }
    return chain_[static_cast<size_t>(index)];
}

Result<uint64_t> StreamReader::ReadableSize(uint64_t limit) {
    const uint64_t below = reader->Size();
    uint64_t n = 0;
    for (uint64_t index = 0; n < limit; ++index) {
        auto sector = sectorAt(index);
        if (!sector) return Fail(sector.error());
        if (*sector == kEndOfChain) break;
        const uint64_t at = sector_pos(*sector);
        const uint64_t held = at >= below ? 0 : std::min<uint64_t>(size_sector, below - at);
        n += held;
        if (held < size_sector) break;
    }
    return std::min(n, limit);
}

ReadResult StreamReader::Read(std::span<uint8_t> buf) {
    size_t done = 0;
    while (done < buf.size()) {
        auto cur = sectorAt(pos_ / size_sector);
        if (!cur) return ReadResult::Failure(done, cur.error());
        if (*cur == kEndOfChain) return ReadResult::Ended(done);
        uint32_t within = static_cast<uint32_t>(pos_ % size_sector);
        uint64_t at = sector_pos(*cur) + within;
        if (at > static_cast<uint64_t>(INT64_MAX)) return ReadResult::Ended(done);
        if (auto s = reader->Seek(static_cast<int64_t>(at), Whence::Start); !s)
            return ReadResult::Failure(done, s.error());
        size_t want = std::min<size_t>(buf.size() - done, size_sector - within);
        // The sectors that follow it in the source beneath, as far as the read goes,
        // are read with it (writers store streams in long runs). A chain that breaks
        // ends the run; the next turn reports it where the read reaches it.
        for (uint64_t next = pos_ / size_sector + 1, n = *cur + 1; want < buf.size() - done;
             ++next, ++n) {
            auto following = sectorAt(next);
            if (!following || *following != n) break;
            want = std::min<size_t>(buf.size() - done, want + size_sector);
        }
        ReadResult r = reader->Read(buf.subspan(done, want));
        done += r.count;
        pos_ += r.count;
        if (r.state != IoState::Ok) {
            r.count = done;
            return r;
        }
    }
    return ReadResult::Done(done);
}

Result<uint64_t> StreamReader::Seek(int64_t distance, Whence whence) {
    if (distance < 0) return Fail("seek: backward moves are not supported");
    uint64_t base = whence == Whence::Start ? 0 : pos_;
    uint64_t d = static_cast<uint64_t>(distance);
    if (d > UINT64_MAX - base) return Fail("seek: invalid offset");
    uint64_t target = base + d;
    // Follow the chain as far as the target (or its end), so that a broken
    // chain before the target is reported here rather than by the next read.
    auto sector = sectorAt(target / size_sector);
    // Returning before pos_ is set leaves the position unchanged after a failed seek.
    if (!sector) return Fail(sector.error());
    pos_ = target;
    return pos_;
}

}  // namespace dlp::ole2
