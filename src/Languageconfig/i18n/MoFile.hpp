#pragma once
// Reader of compiled GNU gettext message catalogues (MO files), either byte order.
// Every descriptor and string is bounds-checked against the file; a damaged
// entry is skipped, a descriptor outside the file ends the reading, and what was
// read up to there is returned.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp {

inline constexpr uint32_t kMoMagicLittle = 0x950412de;
inline constexpr uint32_t kMoMagicBig =
    0xde120495;  // the magic of a big-endian file, read little-endian
inline constexpr size_t kMoHeaderSize = 20;
inline constexpr uint32_t kMoMaxEntries = 100000;
// Descriptors may point many entries at the same bytes; the strings copied out of
// one file are limited to this many times its size, so a small file cannot make
// the reader allocate without bound.
inline constexpr uint64_t kMoMaxCopyFactor = 16;

struct MoEntry {
    std::string MsgID;   // untranslated text, context and plural parts kept as in the file
    std::string MsgStr;  // its translation
};

// The entries of the catalogue at path, in table order.
Result<std::vector<MoEntry>> LoadMO(const std::string& path);
// The same for a catalogue already in memory; path only names it in errors.
Result<std::vector<MoEntry>> ParseMO(std::string_view data, const std::string& path);

}  // namespace dlp
