/*
 * Assembles a compound file as one byte vector: the other builder calls only record entries and
 * options, and Build turns sizes into sector numbers and those into bytes. It packs streams below
 * the cutoff into 64-byte mini sectors, counts the sectors of all parts, links them in the FAT,
 * then writes header, tables, directory and contents at the resulting offsets. The public position
 * fields describe the latest Build and mean nothing before it has run.
 */
#pragma once
// Builds compound files in memory for tests: 512-byte sectors, streams stored
// contiguously in the order given, small streams (below the cutoff) in the mini
// stream. The positions of the parts are kept so that tests can damage them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/LittleEndian.hpp"

namespace dlp::testing {

// Overwrites in place and never grows the vector, so b must already reach past the last byte
// written.
inline void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// ASCII text as UTF-16LE units.
inline std::vector<uint8_t> Utf16(const std::string& ascii) {
    std::vector<uint8_t> out;
    // The unsigned char keeps a byte of 0x80 or more from being sign-extended into the upper half
    // of its unit.
    for (unsigned char c : ascii) AppendLe16(out, c);
    return out;
}

class CompoundFileBuilder {
  public:
    // kEnd closes a chain and stands for "no sector", kFree fills unused table entries, and
    // kFatMark marks the sectors that hold the FAT itself.
    static constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatMark = 0xFFFFFFFD;

    // The cutoff also goes into the header, so a reader splits small from large streams as Build
    // does.
    explicit CompoundFileBuilder(uint32_t miniCutoff = 4096) : cutoff_(miniCutoff) {}

    // A stream entry; an empty name with `empty` set makes an unused (type 0) entry.
    CompoundFileBuilder& Add(const std::string& name, std::vector<uint8_t> data) {
        entries_.push_back({name, std::move(data), false});
        return *this;
    }
    // The entry takes a directory slot that Build leaves zeroed, which moves later streams down by
    // one; it gets no sectors and no streamStart.
    CompoundFileBuilder& AddEmptyEntry() {
        entries_.push_back({"", {}, true});
        return *this;
    }
    // The root entry's class id (as stored).
    CompoundFileBuilder& ClassId(std::array<uint8_t, 16> id) {
        classId_ = id;
        return *this;
    }
    // Lays the file out as Microsoft Office does: the streams first, the mini
    // stream and the directory last.
    CompoundFileBuilder& DirectoryLast() {
        directoryLast_ = true;
        return *this;
    }

    // Leaves the entries unchanged and refills the position fields, so it can be called again
    // after more Add calls.
    std::vector<uint8_t> Build() {
        // Mini stream contents and mini FAT.
        std::vector<uint8_t> mini;
        std::vector<uint32_t> miniFat;
        // Holds a mini sector number for a small stream, a file sector number for a large one, and
        // kEnd for a stream without data.
        std::vector<uint32_t> starts(entries_.size(), kEnd);
        for (size_t i = 0; i < entries_.size(); ++i) {
            auto& e = entries_[i];
            if (e.empty || e.data.empty() || e.data.size() >= cutoff_) continue;
            // The padding below keeps mini a multiple of 64, so this division is exact. After a
            // 10-byte stream, one of 100 bytes gets first = 1 and n = 2, its mini FAT entries are
            // 2 and kEnd, and mini grows to 192 bytes.
            uint32_t first = static_cast<uint32_t>(mini.size() / 64);
            size_t n = (e.data.size() + 63) / 64;
            for (size_t k = 0; k < n; ++k)
                miniFat.push_back(k + 1 < n ? first + static_cast<uint32_t>(k) + 1 : kEnd);
            starts[i] = first;
            mini.insert(mini.end(), e.data.begin(), e.data.end());
            mini.resize(n * 64 + first * 64, 0);
        }
        auto sectors = [](size_t bytes) { return (bytes + 511) / 512; };
        size_t dirEntries = entries_.size() + 1;
        size_t nDir = sectors(dirEntries * 128);
        size_t nMiniFat = sectors(miniFat.size() * 4);
        size_t nMini = sectors(mini.size());
        size_t nData = 0;
        for (auto& e : entries_)
            if (!e.empty && e.data.size() >= cutoff_) nData += sectors(e.data.size());
        // The FAT must also cover its own sectors, so its size is found by trial: 127 other
        // sectors fit with one FAT sector (128 entries), but 128 others need two.
        size_t nFat = 1;
        while (nFat * 128 < nFat + nDir + nMiniFat + nMini + nData) ++nFat;
        size_t total = nFat + nDir + nMiniFat + nMini + nData;

        std::vector<uint32_t> fat(nFat * 128, kFree);
        uint32_t next = 0;
        // Takes the next n sectors in file order and returns the first. With next = 3 and n = 2 it
        // sets fat[3] = 4 and fat[4] = kEnd and returns 3; with n = 0 it takes nothing and returns
        // kEnd.
        auto chain = [&](size_t n) {
            uint32_t first = n ? next : kEnd;
            for (size_t k = 0; k < n; ++k, ++next) fat[next] = k + 1 < n ? next + 1 : kEnd;
            return first;
        };
        // The FAT has to come first: the header's list and FatEntryOffset both count on it
        // starting at sector 0.
        for (size_t k = 0; k < nFat; ++k) fat[next++] = kFatMark;
        fatSectors.clear();
        for (uint32_t k = 0; k < nFat; ++k) fatSectors.push_back(k);
        auto chainStreams = [&] {
            streamStart.clear();
            for (size_t i = 0; i < entries_.size(); ++i) {
                auto& e = entries_[i];
                if (e.empty) continue;
                if (e.data.size() >= cutoff_) starts[i] = chain(sectors(e.data.size()));
                streamStart[e.name] = starts[i];
            }
        };
        // The order of these calls is the file's layout, as each takes the sectors after the
        // previous one. The mini FAT and mini stream stay next to each other in both layouts; the
        // large streams and the directory change places around them.
        if (directoryLast_) chainStreams();
        dirStart = directoryLast_ ? 0 : chain(nDir);
        miniFatStart = chain(nMiniFat);
        rootStart = chain(nMini);
        if (directoryLast_) dirStart = chain(nDir);
        if (!directoryLast_) chainStreams();

        // The header fills the 512 bytes before sector 0. Bytes not written below stay zero, which
        // also pads the last sector of each stream.
        std::vector<uint8_t> out(512 + total * 512, 0);
        const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::copy(sig, sig + 8, out.begin());
        PutLe16(out, 24, 0x3E);
        PutLe16(out, 26, 3);
        PutLe16(out, 28, 0xFFFE);
        PutLe16(out, 30, 9);
        PutLe16(out, 32, 6);
        PutLe32(out, 44, static_cast<uint32_t>(nFat));
        PutLe32(out, 48, dirStart);
        PutLe32(out, 56, cutoff_);
        PutLe32(out, 60, nMiniFat ? miniFatStart : kEnd);
        PutLe32(out, 64, static_cast<uint32_t>(nMiniFat));
        PutLe32(out, 68, kEnd);
        for (size_t k = 0; k < 109; ++k)
            PutLe32(out, 76 + 4 * k, k < nFat ? static_cast<uint32_t>(k) : kFree);
        for (size_t k = 0; k < fat.size(); ++k) PutLe32(out, 512 + 4 * k, fat[k]);

        auto writeEntry = [&](size_t index, const std::string& name, uint8_t type, uint32_t start,
                              uint32_t size) {
            // Plain indexing works because the directory's sectors are contiguous; the entry may
            // lie in any of them.
            size_t at = SectorOffset(dirStart) + index * 128;
            for (size_t k = 0; k < name.size() && k < 31; ++k)
                PutLe16(out, at + 2 * k, static_cast<unsigned char>(name[k]));
            // The length is in bytes and includes the terminating zero unit: "Root Entry" gives
            // 22.
            if (type) PutLe16(out, at + 64, static_cast<uint16_t>(2 * (name.size() + 1)));
            out[at + 66] = type;
            PutLe32(out, at + 68, kFree);
            PutLe32(out, at + 72, kFree);
            PutLe32(out, at + 76, kFree);
            PutLe32(out, at + 116, start);
            PutLe32(out, at + 120, size);
        };
        // The root entry's start and size are those of the mini stream, through which small
        // streams are reached.
        writeEntry(0, "Root Entry", 5, nMini ? rootStart : kEnd,
                   static_cast<uint32_t>(mini.size()));
        std::copy(classId_.begin(), classId_.end(), out.begin() + SectorOffset(dirStart) + 80);
        for (size_t i = 0; i < entries_.size(); ++i) {
            auto& e = entries_[i];
            if (e.empty) continue;
            writeEntry(i + 1, e.name, 2, starts[i], static_cast<uint32_t>(e.data.size()));
        }
        for (size_t k = 0; k < miniFat.size(); ++k)
            PutLe32(out, SectorOffset(miniFatStart) + 4 * k, miniFat[k]);
        std::copy(mini.begin(), mini.end(), out.begin() + SectorOffset(rootStart));
        // Only large streams are copied here; the small ones went out with mini.
        for (size_t i = 0; i < entries_.size(); ++i) {
            auto& e = entries_[i];
            if (!e.empty && e.data.size() >= cutoff_)
                std::copy(e.data.begin(), e.data.end(), out.begin() + SectorOffset(starts[i]));
        }
        return out;
    }

    // Widened to size_t before multiplying, so large sector numbers do not wrap at 32 bits. Sector
    // 2 is at 1536.
    static size_t SectorOffset(uint32_t n) { return 512 + size_t{n} * 512; }
    // Byte offset of FAT entry `n` (the FAT is in the first sectors).
    static size_t FatEntryOffset(uint32_t n) { return 512 + size_t{n} * 4; }

    std::vector<uint32_t> fatSectors;
    uint32_t dirStart = kEnd, miniFatStart = kEnd, rootStart = kEnd;
    // For a stream below the cutoff this is a mini sector number, which SectorOffset cannot turn
    // into its position. Of two streams with the same name, the later one is kept.
    std::map<std::string, uint32_t> streamStart;

  private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> data;
        // Marks an unused slot; a real stream with no data has this false and still gets its
        // directory entry.
        bool empty;
    };
    uint32_t cutoff_;
    std::vector<Entry> entries_;
    std::array<uint8_t, 16> classId_{};
    bool directoryLast_ = false;
};

}  // namespace dlp::testing
