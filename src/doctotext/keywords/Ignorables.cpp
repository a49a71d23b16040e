#include "doctotext/keywords/Ignorables.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dlp::doctotext {
namespace {

// The length of the ignorable character at s[0], or 0.
size_t IgnorableAt(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    if (s.size() >= 2 && b(0) == 0xC2 && b(1) == 0xAD) return 2;
    if (s.size() < 3) return 0;
    if (b(0) == 0xE2 && b(1) == 0x80 && b(2) >= 0x8B && b(2) <= 0x8D) return 3;
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0xA0) return 3;
    if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 3;
    return 0;
}

using Lanes = uint8_t __attribute__((vector_size(16)));
constexpr size_t kBlock = 4 * sizeof(Lanes);

// The lanes where a byte pair (s[i], s[i + 1]) starting at `at` is the end of an
// ignorable character: C2 AD, 80 8B..8D, 81 A0 or BB BF.
Lanes Pairs(const char* at) {
    Lanes a, b;
    std::memcpy(&a, at, sizeof a);
    std::memcpy(&b, at + 1, sizeof b);
    return reinterpret_cast<Lanes>(((a == 0xC2) & (b == 0xAD)) |
                                   ((a == 0x80) & (b >= 0x8B) & (b <= 0x8D)) |
                                   ((a == 0x81) & (b == 0xA0)) | ((a == 0xBB) & (b == 0xBF)));
}

// Whether a pair starts anywhere in the kBlock bytes at `at` (reads one byte more).
bool PairIn(const char* at) {
    const Lanes hit = Pairs(at) | Pairs(at + 16) | Pairs(at + 32) | Pairs(at + 48);
    uint64_t words[2];
    std::memcpy(words, &hit, sizeof words);
    return (words[0] | words[1]) != 0;
}

}  // namespace

size_t FindIgnorable(std::string_view text) {
    size_t i = 0;
    // A block with a candidate pair is looked at byte by byte (from one byte before
    // it: the lead byte of a three-byte character may end the block before).
    for (; i + kBlock + 1 <= text.size(); i += kBlock) {
        if (!PairIn(text.data() + i)) continue;
        for (size_t j = i == 0 ? 0 : i - 1; j < i + kBlock; ++j)
            if (IgnorableAt(text.substr(j))) return j;
    }
    for (size_t j = i == 0 ? 0 : i - 1; j < text.size(); ++j)
        if (IgnorableAt(text.substr(j))) return j;
    return std::string_view::npos;
}

void AppendWithoutIgnorables(std::string_view text, std::string& out) {
    const size_t start = out.size();  // what out held before is not looked at
    for (;;) {
        const size_t at = FindIgnorable(text);
        if (at == std::string_view::npos) break;
        out.append(text.substr(0, at));
        text.remove_prefix(at + IgnorableAt(text.substr(at)));
        // Taking one out may join the bytes around it into another ("\xC2" and
        // "\xAD" around a zero-width space): that one goes too.
        for (;;) {
            const size_t kept = std::min<size_t>(2, out.size() - start);
            std::string joint = out.substr(out.size() - kept);
            joint.append(text.substr(0, 2));
            size_t from = 0, length = 0;
            while (from < kept && (length = IgnorableAt(std::string_view(joint).substr(from))) == 0)
                ++from;
            if (length == 0) break;
            out.resize(out.size() - (kept - from));
            text.remove_prefix(from + length - kept);
        }
    }
    out.append(text);
}

size_t IgnorablePrefixAtEnd(std::string_view text) {
    const auto b = [&](size_t fromEnd) {
        return static_cast<uint8_t>(text[text.size() - fromEnd]);
    };
    if (text.size() >= 2 &&
        ((b(2) == 0xE2 && (b(1) == 0x80 || b(1) == 0x81)) || (b(2) == 0xEF && b(1) == 0xBB)))
        return 2;
    if (!text.empty() && (b(1) == 0xC2 || b(1) == 0xE2 || b(1) == 0xEF)) return 1;
    return 0;
}

}  // namespace dlp::doctotext
