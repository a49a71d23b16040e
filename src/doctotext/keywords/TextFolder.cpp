#include "doctotext/keywords/TextFolder.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace dlp::doctotext {
namespace {

// ICU's NFKC_Casefold; null only when ICU's data cannot be had, and then only ASCII
// is folded.
const icu::Normalizer2* Normalizer() {
    static const icu::Normalizer2* const normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return normalizer;
}

// What each character of the BMP folds to, for those whose fold does not depend on
// their neighbours (a boundary before and after them: CJK ideographs, full-width
// forms, most punctuation, invisible characters) and is at most three bytes long.
// They are folded here a character at a time; the rest go to ICU with their
// neighbours.
class FoldTable {
  public:
    static constexpr uint8_t kByIcu = 0xFF;
    struct Entry {
        uint8_t length = kByIcu;
        char bytes[3] = {};
    };

    FoldTable() {
        const icu::Normalizer2* n = Normalizer();
        for (UChar32 c = 0x80; c < 0x10000; ++c) {
            if (U_IS_SURROGATE(c)) continue;  // ill-formed in UTF-8: never looked up
            char utf8[4];
            int32_t length = 0;
            U8_APPEND_UNSAFE(utf8, length, c);
            std::string folded(utf8, static_cast<size_t>(length));
            if (n && !n->isInert(c)) {
                if (!n->hasBoundaryBefore(c) || !n->hasBoundaryAfter(c)) continue;
                UErrorCode status = U_ZERO_ERROR;
                folded.clear();
                icu::StringByteSink<std::string> sink(&folded);
                n->normalizeUTF8(0, icu::StringPiece(utf8, length), sink, nullptr, status);
                if (U_FAILURE(status) || folded.size() > 3) continue;
            }
            entries_[c].length = static_cast<uint8_t>(folded.size());
            folded.copy(entries_[c].bytes, folded.size());
        }
        cjk_ = true;
        for (UChar32 c = 0x4000; c < 0xA000; ++c) cjk_ = cjk_ && (!n || n->isInert(c));
    }

    // The entry of a BMP character (c < 0x10000).
    const Entry& operator[](UChar32 c) const { return entries_[c]; }

    // Whether the character's fold does not depend on its neighbours (supplementary
    // characters only when they fold to themselves).
    bool ContextFree(UChar32 c) const {
        if (c < 0x10000) return entries_[c].length != kByIcu;
        const icu::Normalizer2* n = Normalizer();
        return !n || n->isInert(c);
    }

    // Whether all of U+4000..U+9FFF (the three-byte characters led by E4..E9: the
    // common CJK ideographs) folds to itself and combines with nothing, so that the
    // vector path may copy it.
    bool CjkBlocksInert() const { return cjk_; }

  private:
    Entry entries_[0x10000];
    bool cjk_ = false;
};

const FoldTable& Table() {
    static const FoldTable table;
    return table;
}

bool BoundaryBefore(UChar32 c) {
    const icu::Normalizer2* n = Normalizer();
    return !n || n->hasBoundaryBefore(c);
}

bool BoundaryAfter(UChar32 c) {
    const icu::Normalizer2* n = Normalizer();
    return !n || n->hasBoundaryAfter(c);
}

char Lower(unsigned char b) {
    return static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
}

// The character at p[i] (i < n): its code point, or a negative value for an
// ill-formed sequence; i is moved past it.
UChar32 Next(const unsigned char* p, size_t n, size_t& i) {
    int32_t k = 0;
    UChar32 c;
    U8_NEXT(p + i, k, static_cast<int32_t>(std::min<size_t>(n - i, 4)), c);
    i += static_cast<size_t>(k);
    return c;
}

// The character that ends at p[e] (e > 0), as Next would have read it; e is moved
// to its start.
UChar32 Previous(const unsigned char* p, size_t& e) {
    const size_t window = std::min<size_t>(e, 4);
    int32_t k = static_cast<int32_t>(window);
    UChar32 c;
    U8_PREV(p + e - window, 0, k, c);
    e -= window - static_cast<size_t>(k);
    return c;
}

// Where the text ends but for a lead byte and fewer trail bytes than it announces,
// which the next piece may complete (held back even when it cannot: it is kept as
// it is either way).
size_t CompleteEnd(std::string_view t) {
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    const size_t n = t.size();
    for (size_t k = 1; k <= std::min<size_t>(3, n); ++k) {
        const unsigned char b = p[n - k];
        if (b < 0x80) return n;
        if (b < 0xC0) continue;  // a trail byte: its lead is further back
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return length <= k ? n : n - k;
    }
    return n;
}

// The last place the text may be cut so that nothing that follows changes how the
// part before it folds: after a character nothing combines with, before one that
// combines with nothing before it, or around a byte that is not UTF-8.
size_t LastBoundary(std::string_view t) {
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    size_t e = CompleteEnd(t);
    const size_t floor = t.size() > TextFolder::kMaxHeld ? t.size() - TextFolder::kMaxHeld : 0;
    while (e > floor) {
        size_t start = e;
        const UChar32 c = Previous(p, start);
        if (c < 0 || BoundaryAfter(c)) return e;
        if (BoundaryBefore(c)) return start;
        e = start;
    }
    return e;
}

// The BMP character of two or three bytes at p[0] (p[1] and p[2] readable), or a
// negative value for anything else; length is set to its bytes.
inline UChar32 DecodeBmp(const unsigned char* p, size_t& length) {
    const unsigned char b = p[0], t1 = p[1];
    if ((t1 & 0xC0) != 0x80) return -1;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        return ((b & 0x1F) << 6) | (t1 & 0x3F);
    }
    const unsigned char t2 = p[2];
    if (b < 0xE0 || b > 0xEF || (t2 & 0xC0) != 0x80 || (b == 0xE0 && t1 < 0xA0) ||
        (b == 0xED && t1 > 0x9F))
        return -1;
    length = 3;
    return ((b & 0x0F) << 12) | ((t1 & 0x3F) << 6) | (t2 & 0x3F);
}

// The vector path folds p[0..n) into w, 64-byte blocks at a time: ASCII is lowercased,
// and so are the leads E4..E9 and trail bytes 80..BF (when cjk) copied as they are;
// whatever those make is characters of U+4000..U+9FFF, which fold to themselves and
// combine with nothing, or ill-formed sequences, which are kept as they are. Any other
// byte of 80..FF begins a character folded from the table. The path stops before a
// character the table does not fold, at the text's last 66 bytes, or when fewer than
// 160 bytes of room are left; it returns the bytes it read.
using FoldBlocks = size_t (*)(const unsigned char* p, size_t n, char*& w, const char* end,
                              const FoldTable& table, bool cjk);
constexpr size_t kBlockReach = 64 + 2;  // a character may begin in the block's last byte
constexpr ptrdiff_t kBlockRoom = 256;   // what a block writes, and 64 bytes more

// Writes a block whose lowered bytes are in lowered (128 bytes, the last 64 of them
// not used), folding from the table the characters at the bits of others. Returns the
// bytes read past p: 64 or more (a character may run into the next block), or less
// where a character is not in the table. Copies are 64 bytes whatever is used of
// them: the room is there, and a copy of fixed length costs no call.
[[gnu::always_inline]] inline size_t FinishBlock(const unsigned char* p, const char* lowered,
                                                 uint64_t others, char*& w,
                                                 const FoldTable& table) {
    size_t from = 0;
    while (others != 0) {
        const size_t at = static_cast<size_t>(__builtin_ctzll(others));
        std::memcpy(w, lowered + from, 64);
        w += at - from;
        size_t length = 0;
        const UChar32 c = DecodeBmp(p + at, length);
        if (c < 0 || table[c].length == FoldTable::kByIcu) return at;
        std::copy_n(table[c].bytes, 3, w);
        w += table[c].length;
        from = at + length;
        others = from >= 64 ? 0 : others & (~uint64_t{0} << from);
    }
    if (from < 64) {
        std::memcpy(w, lowered + from, 64);
        w += 64 - from;
    }
    return std::max<size_t>(from, 64);
}

#if defined(__SSE2__)
size_t FoldBlocksSse2(const unsigned char* p, size_t n, char*& w, const char* end,
                      const FoldTable& table, bool cjk) {
    const __m128i beforeA = _mm_set1_epi8('A' - 1), afterZ = _mm_set1_epi8('Z' + 1);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i beforeLead = _mm_set1_epi8(static_cast<char>(0xE3));
    const __m128i afterLead = _mm_set1_epi8(static_cast<char>(0xEA));
    const __m128i trailMask = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i trailBits = _mm_set1_epi8(static_cast<char>(0x80));
    const auto bits = [](__m128i v, int k) {
        return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))) << (16 * k);
    };
    alignas(16) char lowered[128] = {};
    size_t i = 0;
    while (i + kBlockReach < n && end - w >= kBlockRoom) {
        __m128i v[4];
        uint64_t others = 0;
        for (int k = 0; k < 4; ++k) {
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
            others |= bits(v[k], k);
        }
        if (others != 0 && cjk) {
            for (int k = 0; k < 4; ++k) {
                const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v[k], beforeLead),
                                                   _mm_cmpgt_epi8(afterLead, v[k]));
                const __m128i trail = _mm_cmpeq_epi8(_mm_and_si128(v[k], trailMask), trailBits);
                others &= ~bits(_mm_or_si128(lead, trail), k);
            }
        }
        char* to = others == 0 ? w : lowered;
        for (int k = 0; k < 4; ++k) {
            const __m128i capital =
                _mm_and_si128(_mm_cmpgt_epi8(v[k], beforeA), _mm_cmpgt_epi8(afterZ, v[k]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * k),
                             _mm_or_si128(v[k], _mm_and_si128(capital, caseBit)));
        }
        if (others == 0) {
            w += 64;
            i += 64;
            continue;
        }
        const size_t read = FinishBlock(p + i, lowered, others, w, table);
        i += read;
        if (read < 64) break;
    }
    return i;
}

// The same with 32-byte vectors.
#define DLP_AVX2 __attribute__((target("avx2")))

DLP_AVX2 inline uint64_t Bits(__m256i a, __m256i b) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32;
}

DLP_AVX2 inline __m256i Between(__m256i v, char after, char before) {
    return _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(after)),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(before), v));
}

DLP_AVX2 inline __m256i IsCjkByte(__m256i v) {
    const __m256i trail =
        _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xC0))),
                          _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_or_si256(trail, Between(v, static_cast<char>(0xE3), static_cast<char>(0xEA)));
}

DLP_AVX2 inline __m256i Lowered(__m256i v) {
    return _mm256_or_si256(v,
                           _mm256_and_si256(Between(v, 'A' - 1, 'Z' + 1), _mm256_set1_epi8(0x20)));
}

DLP_AVX2 size_t FoldBlocksAvx2(const unsigned char* p, size_t n, char*& w, const char* end,
                               const FoldTable& table, bool cjk) {
    alignas(32) char lowered[128] = {};
    size_t i = 0;
    while (i + kBlockReach < n && end - w >= kBlockRoom) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        uint64_t others = Bits(a, b);
        if (others != 0 && cjk) others &= ~Bits(IsCjkByte(a), IsCjkByte(b));
        char* to = others == 0 ? w : lowered;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), Lowered(a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), Lowered(b));
        if (others == 0) {
            w += 64;
            i += 64;
            continue;
        }
        const size_t read = FinishBlock(p + i, lowered, others, w, table);
        i += read;
        if (read < 64) break;
    }
    return i;
}
#undef DLP_AVX2

FoldBlocks BestFoldBlocks() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? FoldBlocksAvx2 : FoldBlocksSse2;
}
#else
FoldBlocks BestFoldBlocks() {
    return [](const unsigned char*, size_t, char*&, const char*, const FoldTable&, bool) -> size_t {
        return 0;
    };
}
#endif

// Runs of characters handed to ICU at once are cut at a boundary past this length.
constexpr size_t kLongestRun = 64 * 1024;

// Where folded text goes: the room left, and how much a run that did not fit needs.
struct Output {
    char* w;
    char* end;
    size_t needed = 0;
};

// Folds p[i..n) into out until it is done or out of room; returns where it stopped,
// at a boundary.
size_t FoldInto(const unsigned char* p, size_t n, size_t i, Output& out) {
    static const FoldBlocks foldBlocks = BestFoldBlocks();
    const FoldTable& table = Table();
    const bool cjk = table.CjkBlocksInert();
    while (i < n) {
        if (out.end - out.w < kBlockRoom) return i;
        i += foldBlocks(p + i, n - i, out.w, out.end, table, cjk);
        // Then a character at a time: one the vector path does not fold, or the text's
        // last bytes.
        for (bool first = true; i < n && (first || n - i <= kBlockReach); first = false) {
            if (out.end - out.w < 4) return i;
            if (p[i] < 0x80) {
                *out.w++ = Lower(p[i++]);
                continue;
            }
            size_t next = i;
            UChar32 c = Next(p, n, next);
            if (c < 0 || (c >= 0x10000 && table.ContextFree(c))) {  // kept as it is
                std::copy(p + i, p + next, out.w);
                out.w += next - i;
                i = next;
                continue;
            }
            if (c < 0x10000 && table[c].length != FoldTable::kByIcu) {
                std::copy_n(table[c].bytes, 3, out.w);
                out.w += table[c].length;
                i = next;
                continue;
            }
            // A run for ICU: from the ASCII character just written, which this one may
            // combine with, to the next ASCII, context-free or ill-formed character
            // (each begins at a boundary).
            size_t from = i;
            if (i > 0 && p[i - 1] < 0x80) {
                --from;
                --out.w;
            }
            size_t to = next;
            while (to < n && p[to] >= 0x80) {
                size_t after = to;
                c = Next(p, n, after);
                if (c < 0 || table.ContextFree(c) ||
                    (to - from >= kLongestRun && BoundaryBefore(c)))
                    break;
                to = after;
            }
            const icu::StringPiece run(reinterpret_cast<const char*>(p + from),
                                       static_cast<int32_t>(to - from));
            icu::CheckedArrayByteSink sink(out.w, static_cast<int32_t>(out.end - out.w));
            UErrorCode status = U_ZERO_ERROR;
            if (const icu::Normalizer2* normalizer = Normalizer())
                normalizer->normalizeUTF8(0, run, sink, nullptr, status);
            if (U_FAILURE(status) || !Normalizer()) {  // kept as it is
                sink.Reset();
                sink.Append(run.data(), run.length());
            }
            if (sink.Overflowed()) {
                out.needed = static_cast<size_t>(sink.NumberOfBytesAppended());
                if (from < i) ++out.w;  // the ASCII character stays written
                return i;
            }
            out.w += sink.NumberOfBytesWritten();
            i = to;
        }
    }
    return i;
}

// Appends the folded text; it begins at a boundary and is taken to end at one.
void FoldText(std::string_view text, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0, needed = 0;
    while (i < n) {
        // Room for the rest as it is and some more; a run that folds longer than that
        // comes back for what it needs.
        const size_t size = out.size();
        const size_t room = std::max(n - i + (n - i) / 4, needed) + 2 * kBlockRoom;
        out.resize_and_overwrite(size + room, [&](char* buffer, size_t count) {
            Output o{buffer + size, buffer + count};
            i = FoldInto(p, n, i, o);
            needed = o.needed;
            return static_cast<size_t>(o.w - buffer);
        });
    }
}

}  // namespace

void TextFolder::Fold(std::string_view piece, std::string& out) {
    // The held-back end first, with as much of the piece as it takes to reach a
    // boundary in the piece; the piece from there on is folded as a text of its own.
    while (!held_.empty() && !piece.empty()) {
        const size_t before = held_.size();
        const size_t take = std::min<size_t>(piece.size(), 64);
        held_.append(piece.substr(0, take));
        const size_t cut = LastBoundary(held_);
        FoldText(std::string_view(held_).substr(0, cut), out);
        if (cut >= before) {
            held_.clear();
            piece.remove_prefix(cut - before);
            break;
        }
        held_.erase(0, cut);
        piece.remove_prefix(take);
    }
    if (!held_.empty()) return;
    const size_t cut = LastBoundary(piece);
    FoldText(piece.substr(0, cut), out);
    held_.assign(piece.substr(cut));
}

void TextFolder::Finish(std::string& out) const {
    FoldText(held_, out);
}

size_t TextFolder::BoundaryAtOrBefore(std::string_view text, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // The start of the character (or ill-formed sequence) `at` is in, as reading from
    // the front finds it: no character is longer than four bytes.
    size_t from = at;
    for (int k = 0; k < 3 && from > 0 && (p[from] & 0xC0) == 0x80; ++k) --from;
    size_t start = (p[from] & 0xC0) == 0x80 ? at : from;
    for (size_t next = start; next <= at; start = next) {
        Next(p, text.size(), next);
        if (next > at) break;
    }
    size_t after = start;
    const UChar32 c = Next(p, text.size(), after);
    if (c < 0 || BoundaryBefore(c)) return start;
    return LastBoundary(text.substr(0, start));
}

std::string TextFolder::FoldWhole(std::string_view text) {
    std::string out;
    FoldText(text, out);
    return out;
}

}  // namespace dlp::doctotext
