#pragma once
// Changes to compound files made by CompoundFileBuilder: chains stored in
// pieces, as writers store them (the sectors laid out one after another are put
// in reverse order and relinked through the FAT, so that the chain's order is no
// longer the file's), and tables made to let loops run long.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/CompoundFileBuilder.hpp"

namespace dlp::ole2::testing {

using dlp::testing::CompoundFileBuilder;

inline uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

// Reverses the `n` contiguous sectors from `first` (the FAT being the
// builder's, from sector 0 on); returns the chain's new first sector.
inline uint32_t ReverseChain(std::vector<uint8_t>& file, uint32_t first, uint32_t n) {
    if (n < 2) return first;
    const size_t at = CompoundFileBuilder::SectorOffset(first);
    std::vector<uint8_t> copy(file.begin() + at, file.begin() + at + size_t{n} * 512);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t place = first + n - 1 - k;  // where logical sector k now lives
        std::copy(copy.begin() + size_t{k} * 512, copy.begin() + size_t{k + 1} * 512,
                  file.begin() + CompoundFileBuilder::SectorOffset(place));
        dlp::testing::PutLe32(file, CompoundFileBuilder::FatEntryOffset(place),
                              k + 1 < n ? place - 1 : CompoundFileBuilder::kEnd);
    }
    return first + n - 1;
}

// The directory entry `index` (0 = root) of a file whose directory starts at `dirStart`.
inline size_t EntryOffset(uint32_t dirStart, size_t index) {
    return CompoundFileBuilder::SectorOffset(dirStart) + index * 128;
}

// Reverses the sectors of the regular stream of directory entry `index` (the
// directory itself still laid out in order).
inline void FragmentStream(std::vector<uint8_t>& file, uint32_t dirStart, size_t index) {
    size_t entry = EntryOffset(dirStart, index);
    uint32_t start = Le32At(file, entry + 116);
    uint32_t size = Le32At(file, entry + 120);
    uint32_t next = ReverseChain(file, start, (size + 511) / 512);
    dlp::testing::PutLe32(file, entry + 116, next);
}

// A FAT of 109 copies of the first FAT sector: every chain may run 109 * 128
// links before the table alone would show that it loops.
inline std::vector<uint8_t> WithRepeatedFat(std::vector<uint8_t> file) {
    dlp::testing::PutLe32(file, 44, 109);
    for (size_t k = 0; k < 109; ++k) dlp::testing::PutLe32(file, 76 + 4 * k, 0);
    return file;
}

}  // namespace dlp::ole2::testing
