// Number formats: the text of a number under a format code, as a spreadsheet shows it.
#include "xls/NumberFormat.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dlp::xls {
namespace {

TEST(NumberFormat, FormatCodes) {
    struct Case {
        std::string code;
        double value;
        std::string text;
    };
    // 45351.75 is Thursday 2024-02-29 18:00.
    const Case cases[] = {
        {"General", 1.25, "1.25"},
        {"d-mmm-yy", 45351.75, "29-Feb-24"},
        {"dddd, mmmm d, yyyy", 45351.75, "Thursday, February 29, 2024"},
        {"ddd mmmmm", 45351.75, "Thu F"},
        {"h:mm AM/PM", 45351.75, "6:00 PM"},
        {"hh:mm:ss a/p", 45351.25, "06:00:00 a"},
        {"[h]:mm:ss", 1.5, "36:00:00"},
        {"[mm]:ss", 0.0625, "90:00"},
        {"mm:ss.00", 0.000011574, "00:01.00"},
        {"h:mm:ss.000", 0.5 + 0.1234 / 86400, "12:00:00.123"},
        {"mmss.0", 0.001, "0126.4"},
        {"yy/m/d h:m", 45351.75, "24/2/29 18:0"},
        {"[$-409]mmm d, yyyy;@", 45351.75, "Feb 29, 2024"},
        {"[Red]yyyy\\-mm\\-dd", 45351.75, "2024-02-29"},
        {"yyyy\\年m\\月", 45351.75, "2024年2月"},
        {"yyyy年m月d日", 45351.75, "2024年2月29日"},
        {"_(yyyy_)* mm", 45351.75, "202402"},
        {"yyyy-mm-dd 0", 45351.75, "45351.75"},
        {"yyyy @", 45351.75, "45351.75"},
        {"yyyy \"E\" General", 45351.75, "45351.75"},
        {"# ?/?", 0.5, "0.5"},
        {"0.00E+00", 1234, "1234"},
        {"#,##0.0%;[Red]-#,##0.0%", -0.01234, "-1.2%"},
        {"0%", 0.145, "15%"},
        {"0%", 9.995, "1000%"},
        {"0%", -0.001, "0%"},
        // Literal text around the number.
        {"\"%\"0", 5, "%5"},
        {"0\\%", 5, "5%"},
        {"\"机密\"0", 5, "机密5"},
        {"0.0%\" up\"", 0.5, "50.0% up"},
    };
    // Rounding and signs follow the scaled value: 0.145 under "0%" is 14.5 and becomes 15, while
    // -0.001 is -0.1 and becomes 0 without its sign. Bracketed units do not wrap, so 1.5 days
    // under [h] are 36 hours.
    for (const auto& c : cases)
        EXPECT_EQ(NumberFormat::FromCode(c.code).Text(c.value, false), c.text) << c.code;
    // Built-ins without a date, time or percentage code are plain.
    EXPECT_EQ(NumberFormat::BuiltIn(4).Text(1234.5, false), "1234.5");
    // 0.001 of a day is 86.4 seconds, or 1 minute 26.4, as under "mmss.0" above.
    EXPECT_EQ(NumberFormat::BuiltIn(47).Text(0.001, false), "0126.4");
}

}  // namespace
}  // namespace dlp::xls
