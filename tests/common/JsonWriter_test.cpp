/*
 * Compares JsonQuote and JsonWriter output with exact expected text. The writer's calls are
 * chained, and it places commas, colons and line breaks by itself; the constructor's argument
 * chooses between compact and indented layout.
 */
#include "common/JsonWriter.hpp"

#include <gtest/gtest.h>

namespace dlp {

TEST(JsonWriter, EscapesStrings) {
    struct Case {
        std::string in, out;
    };
    // Besides quotes, backslashes and control characters, the characters <, > and & and the
    // separators U+2028 and U+2029 are escaped. Invalid UTF-8 becomes U+FFFD. The explicit length
    // of 3 keeps the NUL byte in its string, and "a\xFF" is split from "b" because b would be read
    // as another hex digit.
    const Case cases[] = {
        {"", R"("")"},
        {"plain 中文", "\"plain 中文\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"<a&b>", R"("\u003ca\u0026b\u003e")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9z", R"("x\u2028y\u2029z")"},
        {"\xE2\x80\xA7", "\"\xE2\x80\xA7\""},  // U+2027 stays as it is
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xE4\xB8", "\"\xEF\xBF\xBD\""},
        {"/\x7f", "\"/\x7f\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
}

TEST(JsonWriter, CompactLayout) {
    JsonWriter w;
    w.BeginObject()
        .Key("a")
        .Int(-3)
        .Key("b")
        .BeginArray()
        .String("x")
        .Bool(true)
        .Null()
        .EndArray()
        .Key("c")
        .BeginObject()
        .EndObject()
        .Key("d")
        .BeginArray()
        .EndArray()
        .Key("e")
        .Bool(false)
        .EndObject();
    EXPECT_EQ(w.str(), R"({"a":-3,"b":["x",true,null],"c":{},"d":[],"e":false})");
}

TEST(JsonWriter, IndentedLayout) {
    // The string is repeated once per nesting level.
    JsonWriter w("  ");
    w.BeginObject()
        .Key("keys")
        .BeginArray()
        .String("a")
        .String("b")
        .EndArray()
        .Key("empty")
        .BeginArray()
        .EndArray()
        .Key("n")
        .Int(1)
        .Key("o")
        .BeginObject()
        .Key("k")
        .String("v")
        .EndObject()
        .EndObject();
    // Empty arrays stay on one line as [], and there is no newline at the end.
    EXPECT_EQ(w.str(),
              "{\n"
              "  \"keys\": [\n"
              "    \"a\",\n"
              "    \"b\"\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"n\": 1,\n"
              "  \"o\": {\n"
              "    \"k\": \"v\"\n"
              "  }\n"
              "}");
}

}  // namespace dlp
