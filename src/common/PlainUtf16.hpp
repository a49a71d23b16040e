#pragma once
// The bulk of a UTF-16LE to UTF-8 conversion: groups of eight units that hold no 0
// unit and no surrogate, converted without a branch per unit. Text of mixed
// scripts (a Latin word, then a few Han characters) changes its UTF-8 length every
// few units, which costs the per-unit branches of a plain loop a misprediction
// each time. The readers convert what this leaves (a 0 unit, a surrogate, the last
// units) with their own rules, then call it again.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dlp {

// The units of one group.
inline constexpr size_t kPlainUtf16Group = 8;

// Converts the little-endian units at `units` (`count` of them) a group at a time,
// as long as a group holds no 0 unit and no surrogate and more than a group is
// left, and writes their UTF-8 at `dst`. Returns how many units it took; `dst` is
// moved past their bytes. The caller gives room for three bytes a unit of `count`
// at `dst`: each unit stores four bytes, and as more than a group is left, no
// store reaches past that room.
inline size_t WritePlainUtf16Le(const uint8_t* units, size_t count, char*& dst) {
    if constexpr (std::endian::native != std::endian::little) {
        return 0;
    } else {
        size_t i = 0;
        char* w = dst;
        while (count - i > kPlainUtf16Group) {
            uint16_t u[kPlainUtf16Group];
            std::memcpy(u, units + 2 * i, sizeof u);
            bool special = false;
            bool ascii = true;
            for (uint16_t x : u) {
                special |= x == 0 || (x & 0xF800) == 0xD800;
                ascii &= x < 0x80;
            }
            if (special) break;
            if (ascii) {
                for (size_t k = 0; k < kPlainUtf16Group; ++k) w[k] = static_cast<char>(u[k]);
                w += kPlainUtf16Group;
            } else {
                for (uint32_t x : u) {
                    const uint32_t one = x;
                    const uint32_t two = (0xC0 | (x >> 6)) | ((0x80 | (x & 0x3F)) << 8);
                    const uint32_t three = (0xE0 | (x >> 12)) | ((0x80 | ((x >> 6) & 0x3F)) << 8) |
                                           ((0x80 | (x & 0x3F)) << 16);
                    const uint32_t bytes = x < 0x80 ? one : x < 0x800 ? two : three;
                    std::memcpy(w, &bytes, 4);
                    w += 1 + (x >= 0x80) + (x >= 0x800);
                }
            }
            i += kPlainUtf16Group;
        }
        dst = w;
        return i;
    }
}

}  // namespace dlp
