#include "ole2/Utf16.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "doc-parse/QuickPath.hpp"

namespace dlp {
namespace {

std::vector<uint8_t> LittleEndian(const std::vector<uint16_t>& units) {
    std::vector<uint8_t> bytes;
    for (uint16_t u : units) {
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return bytes;
}

// The decoders that write into a string sized beforehand, appending to text
// already there: one, two, three and four UTF-8 bytes a character, paired and
// lone surrogates.
TEST(Utf16, DecodersAppendExactlyTheirText) {
    struct Case {
        const char* what;
        std::vector<uint16_t> units;
        std::string ole;    // ole2: surrogate pairs joined
        std::string quick;  // doc-parse: surrogates unpaired, up to a 0 unit
        bool quickGoesOn;   // no 0 unit ended the quick decoder
    };
    const Case cases[] = {
        {"ascii", {'a', 'b'}, "ab", "ab", true},
        {"two and three bytes", {0xE9, 0x201E, 0x673A}, "é„机", "é„机", true},
        {"pair", {0xD83D, 0xDE00, 'x'}, "\U0001F600x", "\uFFFD\uFFFDx", true},
        {"lone high then low", {0xD800, 'y', 0xDC00}, "\uFFFDy\uFFFD", "\uFFFDy\uFFFD", true},
        {"high at the end", {'z', 0xDBFF}, "z\uFFFD", "z\uFFFD", true},
        {"zero unit", {'a', 0, 'b'}, std::string("a\0b", 3), "a", false},
        {"empty", {}, "", "", true},
    };
    for (const auto& c : cases) {
        const auto bytes = LittleEndian(c.units);
        std::string ole = "pre";
        ole2::AppendUtf16Le(ole, bytes.data(), c.units.size());
        EXPECT_EQ(ole, "pre" + c.ole) << c.what;
        EXPECT_EQ(ole2::Utf16ToUtf8(c.units), c.ole) << c.what;
        std::string quick = "pre";
        EXPECT_EQ(docparse::appendUTF16LE(quick, bytes), c.quickGoesOn) << c.what;
        EXPECT_EQ(quick, "pre" + c.quick) << c.what;
    }
}

// Long texts go through the bulk path a group of eight units at a time: each piece
// of a mixed text placed after every count of leading letters, so that it falls on
// every place of a group (a pair across two groups, a 0 unit or a lone surrogate in
// the middle of a group, at the last units), gives what its pieces give one by one.
TEST(Utf16, LongTextsGiveWhatTheirPiecesGive) {
    struct Piece {
        std::vector<uint16_t> units;
        std::string ole, quick;
    };
    const Piece mixed[] = {{{'w', 'o', 'r', 'd', ' '}, "word ", "word "},
                           {{0x5BA2, 0x6237, ' '}, "客户 ", "客户 "},
                           {{0xE9, 0x3A9}, "éΩ", "éΩ"},
                           {{0xFFFF, 0xE000, 0x7F, 0x80, 0x7FF, 0x800},
                            "\uFFFF\uE000\x7F\u0080\u07FF\u0800",
                            "\uFFFF\uE000\x7F\u0080\u07FF\u0800"}};
    const Piece odd[] = {{{0xD83D, 0xDE00}, "\U0001F600", "\uFFFD\uFFFD"},
                         {{0xDC00}, "\uFFFD", "\uFFFD"},
                         {{0}, std::string(1, '\0'), ""}};
    for (const Piece& special : odd) {
        for (size_t lead = 0; lead < 20; ++lead) {
            std::vector<uint16_t> units(lead, 'a');
            std::string ole(lead, 'a'), quick(lead, 'a');
            bool ended = false;
            for (int round = 0; round < 3; ++round) {
                for (const Piece* p : {&mixed[0], &mixed[1], &special, &mixed[2], &mixed[3]}) {
                    units.insert(units.end(), p->units.begin(), p->units.end());
                    ole += p->ole;
                    if (!ended) quick += p->quick;
                    ended = ended || p->units == std::vector<uint16_t>{0};
                }
            }
            const auto bytes = LittleEndian(units);
            std::string gotOle;
            ole2::AppendUtf16Le(gotOle, bytes.data(), units.size());
            EXPECT_EQ(gotOle, ole) << lead << " " << special.ole;
            std::string gotQuick;
            EXPECT_EQ(docparse::appendUTF16LE(gotQuick, bytes), !ended) << lead;
            EXPECT_EQ(gotQuick, quick) << lead << " " << special.ole;
        }
    }
}

}  // namespace
}  // namespace dlp
