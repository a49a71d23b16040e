#pragma once
// One stream of a compound file: a chain of sectors through an allocation table,
// read and positioned like a file. Regular streams sit on the file (512-byte
// sectors at n * 512 + 512); small streams sit on the root entry's stream
// (64-byte mini sectors at n * 64).
//
// The chain is followed once, as far as reads and seeks need it, and kept, so
// that positioning anywhere costs no walk from the start. Every sector of the
// chain is marked when it is reached: a chain that comes back to a sector it
// has visited is an error at that first repeat, so no chain is ever longer than
// its table.
#include <memory>
#include <optional>
#include <vector>

#include "ole2/SeekableSource.hpp"

namespace dlp::ole2 {

inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSector = 0xFFFFFFFF;
// Sector numbers from here on are marks (end of chain, free, FAT, DIFAT), not sectors.
inline constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr const char* kChainLoopsText = "sector chain loops";

using SectorTable = std::vector<uint32_t>;

class StreamReader final : public SeekableSource {
  public:
    enum class Kind { Regular, Mini };

    // `reader` is the byte source beneath; `sat` the table that chains the sectors.
    StreamReader(std::shared_ptr<const SectorTable> sat, uint32_t start,
                 std::shared_ptr<SeekableSource> reader, Kind kind, uint64_t size);

    // Reads on from the current position to the end of the sector chain; the
    // stream's size does not limit a read (the slack of the last sector is read).
    ReadResult Read(std::span<uint8_t> buf) override;
    // Forward moves only: to a position from the start, or on from the current
    // position (End is taken as Current). A position past the end of the chain
    // is not an error (reads there end at once); a broken chain before it is.
    Result<uint64_t> Seek(int64_t distance, Whence whence) override;
    uint64_t Size() const override { return size; }
    // True when the read position is at or past the end mark of the chain (as
    // against a read that ended because the source beneath ended).
    bool AtEndOfChain() const {
        return chainDone_ && pos_ >= static_cast<uint64_t>(chain_.size()) * size_sector;
    }

    // How many bytes a read from the start would give, `limit` at most: up to the end
    // of the chain or of the source beneath (a sector the source holds in part counts
    // with that part); the chain's error when it breaks before then. The chain is
    // followed, nothing is read.
    Result<uint64_t> ReadableSize(uint64_t limit);

    // Position of sector `n` in the source beneath.
    uint64_t sector_pos(uint32_t n) const;

    std::shared_ptr<const SectorTable> sat;
    uint32_t start;
    std::shared_ptr<SeekableSource> reader;
    uint32_t size_sector;
    uint64_t size;

  private:
    // The sector at position `index` of the chain, kEndOfChain past its end, or
    // the error met on the way there (a sector outside the table, a loop).
    Result<uint32_t> sectorAt(uint64_t index);

    Kind kind_;
    uint64_t pos_ = 0;             // logical read position in the stream
    std::vector<uint32_t> chain_;  // the chain as far as it has been followed
    std::vector<bool> visited_;    // sectors of chain_, by number (made at first use)
    bool chainDone_ = false;
    std::optional<Error> chainError_;
};

}  // namespace dlp::ole2
