#include "common/PlainUtf16.hpp"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DLP_PLAIN_UTF16_X86 1
#endif

namespace dlp {
namespace {

// A group is taken while more than this many units are left: a group and a half,
// so that the sixteen-byte stores of its last four units stay inside the room.
constexpr size_t kLeftOver = kPlainUtf16Group + kPlainUtf16Group / 2;

#if DLP_PLAIN_UTF16_X86

// For four units, each as the UTF-8 of its lane's low bytes (one, two or three of
// four), keyed by which lanes take two bytes or more (bits 0-3) and three (bits
// 4-7): the shuffle that packs their bytes together, and their number.
struct Packing {
    std::array<std::array<uint8_t, 16>, 256> shuffle{};
    std::array<uint8_t, 256> length{};
};

constexpr Packing MakePacking() {
    Packing p;
    for (unsigned key = 0; key < 256; ++key) {
        size_t at = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            const unsigned bytes = 1 + ((key >> lane) & 1) + ((key >> (lane + 4)) & 1);
            for (unsigned b = 0; b < bytes; ++b)
                p.shuffle[key][at++] = static_cast<uint8_t>(4 * lane + b);
        }
        for (size_t k = at; k < 16; ++k) p.shuffle[key][k] = 0x80;  // zero
        p.length[key] = static_cast<uint8_t>(at);
    }
    return p;
}

constexpr Packing kPacking = MakePacking();

// Eight units: no 0 unit, no surrogate (special), all below 0x80 (ascii).
struct GroupKind {
    bool special, ascii;
};

inline GroupKind Classify(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i special =
        _mm_or_si128(_mm_cmpeq_epi16(v, zero),
                     _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))),
                                     _mm_set1_epi16(static_cast<short>(0xD800))));
    const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return {_mm_movemask_epi8(special) != 0,
            _mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xFFFF};
}

// Four units (in 32-bit lanes) as UTF-8, packed.
__attribute__((target("ssse3"))) inline char* WriteFour(__m128i x, char* w) {
    const __m128i m2 = _mm_cmpgt_epi32(x, _mm_set1_epi32(0x7F));
    const __m128i m3 = _mm_cmpgt_epi32(x, _mm_set1_epi32(0x7FF));
    const __m128i low6 = _mm_or_si128(_mm_and_si128(x, _mm_set1_epi32(0x3F)), _mm_set1_epi32(0x80));
    const __m128i mid6 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 6), _mm_set1_epi32(0x3F)),
                                      _mm_set1_epi32(0x80));
    const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(x, 6), _mm_set1_epi32(0xC0)),
                                     _mm_slli_epi32(low6, 8));
    const __m128i three =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi32(x, 12), _mm_set1_epi32(0xE0)),
                     _mm_or_si128(_mm_slli_epi32(mid6, 8), _mm_slli_epi32(low6, 16)));
    const __m128i bytes = _mm_or_si128(
        _mm_andnot_si128(m2, x),
        _mm_or_si128(_mm_and_si128(_mm_andnot_si128(m3, m2), two), _mm_and_si128(m3, three)));
    const unsigned key = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(m2))) |
                         (static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(m3))) << 4);
    const __m128i shuffle =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPacking.shuffle[key].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(bytes, shuffle));
    return w + kPacking.length[key];
}

__attribute__((target("ssse3"))) size_t WriteShuffled(const uint8_t* units, size_t count,
                                                      char*& dst) {
    size_t i = 0;
    char* w = dst;
    const __m128i zero = _mm_setzero_si128();
    while (count - i > kLeftOver) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i));
        const GroupKind kind = Classify(v);
        if (kind.special) break;
        if (kind.ascii) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(v, v));
            w += kPlainUtf16Group;
        } else {
            w = WriteFour(_mm_unpacklo_epi16(v, zero), w);
            w = WriteFour(_mm_unpackhi_epi16(v, zero), w);
        }
        i += kPlainUtf16Group;
    }
    dst = w;
    return i;
}

#endif

// Without the shuffle: each unit's form masked in or out by its range, no branch.
size_t WriteMasked(const uint8_t* units, size_t count, char*& dst) {
    size_t i = 0;
    char* w = dst;
    while (count - i > kLeftOver) {
        uint16_t u[kPlainUtf16Group];
        std::memcpy(u, units + 2 * i, sizeof u);
        bool special = false, ascii = true;
        for (uint16_t x : u) {
            special |= x == 0 || (x & 0xF800) == 0xD800;
            ascii &= x < 0x80;
        }
        if (special) break;
        for (uint32_t x : u) {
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
        i += kPlainUtf16Group;
    }
    dst = w;
    return i;
}

using Writer = size_t (*)(const uint8_t*, size_t, char*&);

Writer ChooseWriter() {
    if constexpr (std::endian::native != std::endian::little) {
        return nullptr;
    } else {
#if DLP_PLAIN_UTF16_X86
        if (__builtin_cpu_supports("ssse3")) return WriteShuffled;
#endif
        return WriteMasked;
    }
}

}  // namespace

size_t WritePlainUtf16Le(const uint8_t* units, size_t count, char*& dst) {
    static const Writer writer = ChooseWriter();
    return writer ? writer(units, count, dst) : 0;
}

}  // namespace dlp
