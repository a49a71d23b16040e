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

// Sixteen units at a time where the processor compresses bytes by a mask
// (AVX-512 VBMI2): each unit's one to three bytes are made in its 32-bit lane and
// the lanes' used bytes packed together in one step; a block with a 0 unit or a
// surrogate, and the last units, are left to the shuffle.
constexpr size_t kWideBlock = 16;
// GCC 12's AVX-512 intrinsics start from an undefined vector that it then reports as
// maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// A block's 64-byte store must stay in the room of three bytes a unit that is left.
constexpr size_t kWideLeftOver = 64 / 3 + 1;

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,ssse3"))) size_t WriteCompressed(
    const uint8_t* units, size_t count, char*& dst) {
    size_t i = 0;
    char* w = dst;
    const __m256i surrogateBits = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i surrogate = _mm256_set1_epi16(static_cast<short>(0xD800));
    const __m512i one = _mm512_set1_epi32(0x01);
    const __m512i two = _mm512_set1_epi32(0x0100);
    const __m512i three = _mm512_set1_epi32(0x010000);
    while (count - i >= kWideBlock + kWideLeftOver) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + 2 * i));
        const __mmask16 special =
            _mm256_cmpeq_epi16_mask(v, _mm256_setzero_si256()) |
            _mm256_cmpeq_epi16_mask(_mm256_and_si256(v, surrogateBits), surrogate);
        if (special) break;
        if (_mm256_cmpgt_epu16_mask(v, _mm256_set1_epi16(0x7F)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_cvtepi16_epi8(v));
            w += kWideBlock;
        } else {
            const __m512i x = _mm512_cvtepu16_epi32(v);
            const __mmask16 m2 = _mm512_cmpgt_epu32_mask(x, _mm512_set1_epi32(0x7F));
            const __mmask16 m3 = _mm512_cmpgt_epu32_mask(x, _mm512_set1_epi32(0x7FF));
            const __m512i low6 = _mm512_or_si512(_mm512_and_si512(x, _mm512_set1_epi32(0x3F)),
                                                 _mm512_set1_epi32(0x80));
            const __m512i mid6 =
                _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(x, 6), _mm512_set1_epi32(0x3F)),
                                _mm512_set1_epi32(0x80));
            const __m512i lead2 =
                _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(x, 6), _mm512_set1_epi32(0xC0)),
                                _mm512_slli_epi32(low6, 8));
            const __m512i lead3 = _mm512_or_si512(
                _mm512_or_si512(_mm512_srli_epi32(x, 12), _mm512_set1_epi32(0xE0)),
                _mm512_or_si512(_mm512_slli_epi32(mid6, 8), _mm512_slli_epi32(low6, 16)));
            __m512i bytes = _mm512_mask_mov_epi32(x, m2, lead2);
            bytes = _mm512_mask_mov_epi32(bytes, m3, lead3);
            // Which bytes of each lane are used: the first always, the second from
            // 0x80 on, the third from 0x800 on.
            __m512i used = _mm512_mask_or_epi32(one, m2, one, two);
            used = _mm512_mask_or_epi32(used, m3, used, three);
            const __mmask64 keep = _mm512_test_epi8_mask(used, used);
            _mm512_storeu_si512(w, _mm512_maskz_compress_epi8(keep, bytes));
            w += 16 + std::popcount(static_cast<unsigned>(m2)) +
                 std::popcount(static_cast<unsigned>(m3));
        }
        i += kWideBlock;
    }
    dst = w;
    return i + WriteShuffled(units + 2 * i, count - i, dst);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
        if (__builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl"))
            return WriteCompressed;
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
