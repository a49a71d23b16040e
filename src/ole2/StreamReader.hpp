#pragma once
// One stream of a compound file: a chain of sectors through an allocation table,
// read and positioned like a file. Regular streams sit on the file (512-byte
// sectors at n * 512 + 512); small streams sit on the root entry's stream
// (64-byte mini sectors at n * 64).
#include <memory>
#include <optional>
#include <vector>

#include "ole2/ByteSource.hpp"

namespace dlp::ole2 {

inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kMiniSectorSize = 64;

using SectorTable = std::vector<uint32_t>;

class StreamReader final : public ByteSource {
public:
    enum class Kind { Regular, Mini };

    // `reader` is the byte source beneath; `sat` the table that chains the sectors.
    StreamReader(std::shared_ptr<const SectorTable> sat, uint32_t start,
                 std::shared_ptr<ByteSource> reader, Kind kind, uint64_t size);

    // Reads on from the current position to the end of the sector chain; the
    // stream's size does not limit a read (the slack of the last sector is read).
    ReadResult Read(std::span<uint8_t> buf) override;
    // Forward moves only: from the start, or on from the current position (End
    // is taken as Current). Reaching the end of the chain is not an error.
    Result<uint64_t> Seek(int64_t distance, Whence whence) override;
    uint64_t Size() const override { return size; }

    std::shared_ptr<const SectorTable> sat;
    uint32_t start;
    std::shared_ptr<ByteSource> reader;
    uint32_t size_sector;
    uint64_t size;
    uint64_t offset = 0;  // logical position, kept by seeking only
    uint32_t offset_in_sector = 0;

    uint64_t sector_pos(uint32_t n) const;

private:
    // The sector at position `index` of the chain, kEndOfChain past its end, or
    // the error met on the way there (a sector outside the table, a loop).
    Result<uint32_t> sectorAt(size_t index);

    Kind kind_;
    size_t index_ = 0;           // position of the current sector in the chain
    std::vector<uint32_t> chain_;  // the chain as far as it has been followed
    bool chainDone_ = false;
    std::optional<Error> chainError_;
};

}  // namespace dlp::ole2
