// The JSON stream reader gives the same verdict and text whether a document arrives
// whole or one byte at a time: every token, escape, surrogate pair and UTF-8
// character may be cut anywhere.
#include "doctotext/docextractor/JsonStringScanner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "doctotext/docextractor/DocJson.hpp"

namespace dlp::doctotext {
namespace {

std::optional<std::string> Scanned(std::string_view json, size_t piece) {
    JsonStringScanner scanner(kMaxJsonDepth);
    std::string text;
    for (size_t at = 0; at < json.size(); at += piece)
        if (!scanner.Feed(json.substr(at, piece), text)) return std::nullopt;
    if (!scanner.Finish()) return std::nullopt;
    return text;
}

TEST(JsonStringScanner, AnyCutGivesTheWholeDocumentsVerdict) {
    using namespace std::string_literals;
    const struct {
        std::string json;
        std::optional<std::string> text;  // nullopt: refused
    } cases[] = {
        {R"({"name": "v", "机密": "值", "list": ["x", true, false, null]})", "v 值 x "},
        {R"(["\"\\\/\b\f\n\r\t"])", "\"\\/\b\f\n\r\t "},
        {R"(["\u673a\u5BC6", "\ud83d\ude00"])", "机密 😀 "},
        {R"(["\u0000"])", "\0 "s},
        {R"([-0, 0.5, -12.5e+10, 1E-7, 123456789012345678901234567890, 1e400])", ""},
        {" \t\r\n\"s\" \n", "s "},
        {"12", ""},
        {"[\"\xE6\x9C\xBA\"]", "\xE6\x9C\xBA "},
        {"[\"\xF0\x9F\x98\x80\"]", "\xF0\x9F\x98\x80 "},
        {R"(["\ud83d"])", std::nullopt},        // high surrogate alone
        {R"(["\ud83d\u0041"])", std::nullopt},  // high surrogate, then no low one
        {R"(["\ude00"])", std::nullopt},        // low surrogate alone
        {R"(["\u12G4"])", std::nullopt},
        {R"(["\x"])", std::nullopt},
        {"[\"a\x01\"]", std::nullopt},     // control character unescaped
        {"[\"\xFF\"]", std::nullopt},      // no UTF-8
        {"[\"\xE6\x9C\"]", std::nullopt},  // a character cut short
        {"[\"\xC0\xAF\"]", std::nullopt},  // overlong
        {"\"\xE6\x9C", std::nullopt},      // cut at the end
        {"\xEF\xBB\xBF[]", std::nullopt},  // byte order mark
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"[01]", std::nullopt},
        {"[1.]", std::nullopt},
        {"[-]", std::nullopt},
        {"[1e]", std::nullopt},
        {"[.5]", std::nullopt},
        {"[tru]", std::nullopt},
        {"[truex]", std::nullopt},
        {"tru", std::nullopt},
        {R"({"a" 1})", std::nullopt},
        {R"({"a": 1,})", std::nullopt},
        {"[1,]", std::nullopt},
        {"[1 2]", std::nullopt},
        {"[}", std::nullopt},
        {"{]", std::nullopt},
        {"[] []", std::nullopt},
        {"[\"s\"", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<std::string> whole = Scanned(c.json, c.json.size() + 1);
        EXPECT_EQ(whole, c.text);
        EXPECT_EQ(Scanned(c.json, 1), whole);
        EXPECT_EQ(Scanned(c.json, 2), whole);
    }
}

TEST(JsonStringScanner, AFaultNamesWhereItIs) {
    JsonStringScanner scanner(kMaxJsonDepth);
    std::string text;
    EXPECT_TRUE(scanner.Feed(R"(["ok", )", text));
    EXPECT_FALSE(scanner.Feed("nul!]", text));
    EXPECT_EQ(scanner.error(), "not a literal at byte 10");
    EXPECT_FALSE(scanner.Feed("]", text));  // nothing after a fault
    EXPECT_FALSE(scanner.Finish());
    EXPECT_EQ(text, "ok ");
}

}  // namespace
}  // namespace dlp::doctotext
