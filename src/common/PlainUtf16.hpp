#pragma once
// The bulk of a UTF-16LE to UTF-8 conversion: groups of eight units that hold no 0
// unit and no surrogate, checked together (SSE2) and converted without a branch per
// unit; elsewhere nothing is taken and the callers' own loops do all of it. Text of mixed
// scripts (a Latin word, then a few Han characters) changes its UTF-8 length every
// few units, which costs the per-unit branches of a plain loop a misprediction
// each time. The readers convert what this leaves (a 0 unit, a surrogate, the last
// units) with their own rules, then call it again.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        size_t i = 0;
        char* w = dst;
        const __m128i zero = _mm_setzero_si128();
        const __m128i surrogateBits = _mm_set1_epi16(static_cast<short>(0xF800));
        const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
        const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
        while (count - i > kPlainUtf16Group) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i));
            const __m128i special =
                _mm_or_si128(_mm_cmpeq_epi16(v, zero),
                             _mm_cmpeq_epi16(_mm_and_si128(v, surrogateBits), surrogate));
            if (_mm_movemask_epi8(special) != 0) break;
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, nonAscii), zero)) == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(v, v));
                w += kPlainUtf16Group;
            } else {
                uint16_t u[kPlainUtf16Group];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(u), v);
                for (uint32_t x : u) {
                    // Each form masked in or out by its range: no branch to mispredict.
                    const uint32_t two = x >= 0x80, three = x >= 0x800;
                    const uint32_t one = 1 - two;
                    const uint32_t bytes =
                        (x & (0u - one)) |
                        (((0xC0 | (x >> 6)) | ((0x80 | (x & 0x3F)) << 8)) & (0u - (two - three))) |
                        (((0xE0 | (x >> 12)) | ((0x80 | ((x >> 6) & 0x3F)) << 8) |
                          ((0x80 | (x & 0x3F)) << 16)) &
                         (0u - three));
                    std::memcpy(w, &bytes, 4);
                    w += 1 + two + three;
                }
            }
            i += kPlainUtf16Group;
        }
        dst = w;
        return i;
    }
#endif
    (void)units;
    (void)count;
    (void)dst;
    return 0;
}

}  // namespace dlp
