#pragma once
// The bulk of a UTF-16LE to UTF-8 conversion: groups of eight units that hold no 0
// unit and no surrogate, checked together and converted sixteen units at a time with
// a byte compress (AVX-512 VBMI2), else four at a time with a byte shuffle (SSSE3),
// chosen at run time, else without a branch per unit (SSE2); elsewhere nothing is
// taken and the callers' own loops do all of it. Text of mixed
// scripts (a Latin word, then a few Han characters) changes its UTF-8 length every
// few units, which costs the per-unit branches of a plain loop a misprediction
// each time. The readers convert what this leaves (a 0 unit, a surrogate, the last
// units) with their own rules, then call it again.
#include <cstddef>
#include <cstdint>

namespace dlp {

// The units of one group.
inline constexpr size_t kPlainUtf16Group = 8;

// Converts the little-endian units at `units` (`count` of them) a group at a time,
// as long as a group holds no 0 unit and no surrogate and more than a group and a
// half is left, and writes their UTF-8 at `dst`. Returns how many units it took;
// `dst` is moved past their bytes. The caller gives room for three bytes a unit of
// `count` at `dst`: a group stores up to sixteen bytes past its end, and no store
// reaches past that room.
size_t WritePlainUtf16Le(const uint8_t* units, size_t count, char*& dst);

}  // namespace dlp
