/*
 * Checks the conversion of digit strings to 64-bit integers through a table of inputs, and the
 * random strings through a large sample.
 */
#include "Interface/Components/Tools.hpp"

#include <gtest/gtest.h>

#include <set>

namespace dlp {

TEST(StringToInt, DigitsConvertAndEverythingElseIsRefused) {
    struct Case {
        std::string text;
        int64_t value;
        std::string error;  // empty: success
    };
    // Refusals come in two kinds: "*" and "1*" get as far as the conversion and carry its error,
    // while a sign, a blank, a newline or empty text gets the plain not-a-number message.
    const Case cases[] = {
        {"7", 7, ""},
        {"007", 7, ""},
        {"9223372036854775807", INT64_MAX, ""},
        {"*", 0, "格式转换失败: parsing \"*\": invalid syntax"},
        {"1*", 0, "格式转换失败: parsing \"1*\": invalid syntax"},
        {"9223372036854775808", 0,
         "格式转换失败: parsing \"9223372036854775808\": value out of range"},
        {"-1", 0, "字符串非数字格式"},
        {" 1", 0, "字符串非数字格式"},
        {"1\n", 0, "字符串非数字格式"},
        {"", 0, "字符串非数字格式"},
    };
    for (const auto& c : cases) {
        auto r = StringToInt(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, c.value);
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().message, c.error);
        }
    }
}

TEST(GetRandomString, SixCharactersFromTheAlphabet) {
    std::set<std::string> seen;
    std::set<char> chars;
    for (int i = 0; i < 2000; ++i) {
        std::string s = GetRandomString(6);
        ASSERT_EQ(s.size(), 6u);
        for (char c : s) {
            ASSERT_NE(kRandomAlphabet.find(c), std::string_view::npos) << s;
            chars.insert(c);
        }
        seen.insert(s);
    }
    // A few repeats are tolerated, as the draws are random: at least 1991 of 2000 must differ.
    EXPECT_GT(seen.size(), 1990u);
    EXPECT_EQ(chars.size(), kRandomAlphabet.size());  // every character is reachable
}

}  // namespace dlp
