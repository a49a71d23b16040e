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

}  // namespace
}  // namespace dlp
