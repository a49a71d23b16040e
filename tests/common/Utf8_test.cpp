/*
 * Checks UTF-8 validation and repair on the same inputs, where valid text must come back
 * unchanged.
 */
#include "common/Utf8.hpp"

#include <gtest/gtest.h>

namespace dlp {

TEST(Utf8, RepairsEachMaximalInvalidSubpart) {
    struct Case {
        std::string in, out;
        bool valid;
    };
    // U+FFFD, expected once per invalid part: the cut-off E4 B8 gives one because it begins a
    // valid sequence, C0 AF gives two.
    const std::string R = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"abc", "abc", true},
        {"中文", "中文", true},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
        {"a\xFF"
         "b",
         "a" + R + "b", false},
        {"\xC0\xAF", R + R, false},                  // overlong
        {"\xED\xA0\x80", R + R + R, false},          // surrogate
        {"\xE4\xB8", R, false},                      // truncated at the end
        {"\xE4\xB8x", R + "x", false},               // truncated in the middle
        {"\xF4\x90\x80\x80", R + R + R + R, false},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.in), c.valid) << c.in;
        EXPECT_EQ(ToValidUtf8(c.in), c.out) << c.in;
    }
}

}  // namespace dlp
