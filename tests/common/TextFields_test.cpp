#include "common/TextFields.hpp"

#include <gtest/gtest.h>

namespace dlp {
namespace {

TEST(TextFields, TrimsTheWhiteSpaceEachFormatMeans) {
    struct Case {
        std::string_view in, ascii, xml;
    };
    const Case cases[] = {
        {"", "", ""},
        {" \t\r\n", "", ""},
        {"  text/plain \n", "text/plain", "text/plain"},
        {"a b", "a b", "a b"},
        // \v and \f are white space to the C locale, data to XML.
        {"\v1\f", "1", "\v1\f"},
        {"\t\v \f", "", "\v \f"},
        // Nothing beyond ASCII is trimmed (a no-break space stays).
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimSpace(c.in), c.ascii) << testing::PrintToString(c.in);
        EXPECT_EQ(TrimXmlSpace(c.in), c.xml) << testing::PrintToString(c.in);
    }
}

TEST(TextFields, SplitsFieldsAtRunsOfWhiteSpace) {
    using Fields = std::vector<std::string_view>;
    EXPECT_EQ(SplitFields(""), Fields{});
    EXPECT_EQ(SplitFields(" \t\n"), Fields{});
    EXPECT_EQ(SplitFields("/dev/sdb1 /media/u\\040stick vfat rw,nosuid 0 0\n"),
              (Fields{"/dev/sdb1", "/media/u\\040stick", "vfat", "rw,nosuid", "0", "0"}));
    EXPECT_EQ(SplitFields("\va\f\fb\r"), (Fields{"a", "b"}));
}

TEST(TextFields, SplitsAtEverySeparatorKeepingEmptyParts) {
    using Parts = std::vector<std::string>;
    struct Case {
        std::string_view in, sep;
        Parts out;
    };
    const Case cases[] = {
        {"", ";", {""}},
        {"a", ";", {"a"}},
        {"a;b", ";", {"a", "b"}},
        {";a;;", ";", {"", "a", "", ""}},
        // A separator of several bytes is matched whole.
        {"text/x, text/y,text/z", ", ", {"text/x", "text/y,text/z"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitAll(c.in, c.sep), c.out) << c.in;
}

}  // namespace
}  // namespace dlp
