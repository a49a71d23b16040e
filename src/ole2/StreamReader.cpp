#include "ole2/StreamReader.hpp"

#include <fmt/format.h>

namespace dlp::ole2 {

StreamReader::StreamReader(std::shared_ptr<const SectorTable> table, uint32_t first,
                           std::shared_ptr<ByteSource> beneath, Kind k, uint64_t streamSize)
    : sat(std::move(table)),
      start(first),
      reader(std::move(beneath)),
      size_sector(k == Kind::Regular ? kSectorSize : kMiniSectorSize),
      size(streamSize),
      kind_(k) {
    if (start == kEndOfChain)
        chainDone_ = true;
    else
        chain_.push_back(start);
}

uint64_t StreamReader::sector_pos(uint32_t n) const {
    if (kind_ == Kind::Regular) return static_cast<uint32_t>(n * kSectorSize + kSectorSize);
    return static_cast<uint64_t>(n) * kMiniSectorSize;
}

Result<uint32_t> StreamReader::sectorAt(size_t index) {
    while (index >= chain_.size()) {
        if (chainDone_) return kEndOfChain;
        if (chainError_) return Fail(*chainError_);
        uint32_t cur = chain_.back();
        if (cur >= sat->size()) {
            chainError_ = Error(fmt::format("sector {} outside its allocation table", cur));
            continue;
        }
        uint32_t next = (*sat)[cur];
        if (next == kEndOfChain) {
            chainDone_ = true;
            continue;
        }
        // A chain visits each sector at most once, so a longer one loops.
        if (chain_.size() >= sat->size()) {
            chainError_ = Error("sector chain loops");
            continue;
        }
        chain_.push_back(next);
    }
    return chain_[index];
}

ReadResult StreamReader::Read(std::span<uint8_t> buf) {
    auto cur = sectorAt(index_);
    if (!cur) return ReadResult::Failure(0, cur.error());
    if (*cur == kEndOfChain) return ReadResult::Ended(0);
    if (auto s = reader->Seek(static_cast<int64_t>(sector_pos(*cur) + offset_in_sector),
                              Whence::Start);
        !s)
        return ReadResult::Failure(0, s.error());
    size_t done = 0;
    for (;;) {
        size_t want = buf.size() - done;
        size_t left = size_sector - offset_in_sector;
        if (want <= left) {
            ReadResult r = reader->Read(buf.subspan(done, want));
            offset_in_sector += static_cast<uint32_t>(r.count);
            if (r.state != IoState::Ok) {
                r.count += done;
                return r;
            }
            return ReadResult::Done(buf.size());
        }
        ReadResult r = reader->Read(buf.subspan(done, left));
        done += r.count;
        if (r.state != IoState::Ok) {
            offset_in_sector += static_cast<uint32_t>(r.count);
            r.count = done;
            return r;
        }
        offset_in_sector = 0;
        ++index_;
        auto next = sectorAt(index_);
        if (!next) return ReadResult::Failure(done, next.error());
        if (*next == kEndOfChain) return ReadResult::Ended(done);
        if (auto s = reader->Seek(static_cast<int64_t>(sector_pos(*next)), Whence::Start); !s)
            return ReadResult::Failure(done, s.error());
    }
}

Result<uint64_t> StreamReader::Seek(int64_t distance, Whence whence) {
    if (distance < 0) return Fail("seek: backward moves are not supported");
    if (whence == Whence::Start) {
        index_ = 0;
        offset_in_sector = 0;
        offset = 0;
    }
    uint64_t d = static_cast<uint64_t>(distance);
    auto cur = sectorAt(index_);
    if (!cur) return Fail(cur.error());
    if (*cur == kEndOfChain) return offset;
    // Whole sectors first, then the rest inside the sector reached.
    uint64_t left = size_sector - offset_in_sector;
    if (d >= left) {
        d -= left;
        uint64_t steps = 1 + d / size_sector;
        d %= size_sector;
        offset += left + (steps - 1) * size_sector;
        offset_in_sector = 0;
        // Walk the chain to the target one sector at a time, so that a chain
        // shorter than the distance stops at its end.
        for (uint64_t i = 0; i < steps; ++i) {
            ++index_;
            auto next = sectorAt(index_);
            if (!next) return Fail(next.error());
            if (*next == kEndOfChain) return offset;
        }
    }
    offset_in_sector += static_cast<uint32_t>(d);
    offset += d;
    return offset;
}

}  // namespace dlp::ole2
