// Nesting far past every reader's bound ends in the reader's error or its text,
// on the test's ordinary stack: no reader of the text family keeps its nesting
// on the native stack.
#include <gtest/gtest.h>

#include <algorithm>

#include "doctotext/docextractor/DocHtml.hpp"
#include "doctotext/docextractor/DocJson.hpp"
#include "doctotext/docextractor/DocXml.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "doctotext/fileidentify/JsonPrefix.hpp"
#include "support/DebugCapture.hpp"

namespace dlp::doctotext {
namespace {

using testing::CaptureDebug;

constexpr size_t kHostileDepth = 300'000;

// open n times, then inner, then close n times.
std::string Nest(std::string_view open, std::string_view inner, std::string_view close, size_t n) {
    std::string s;
    s.reserve(n * (open.size() + close.size()) + inner.size());
    for (size_t i = 0; i < n; ++i) s.append(open);
    s.append(inner);
    for (size_t i = 0; i < n; ++i) s.append(close);
    return s;
}

constexpr std::string_view kTooDeep =
    "The JSON document was too deep (too many nested objects and arrays)";

// The nesting limit, alone and beside a number out of a double's range (which the
// grammar allows and a parser into doubles refuses).
TEST(DocJson, NestingLimit) {
    const struct {
        const char* what;
        std::string_view open, inner, close;
        size_t depth;      // containers around inner
        const char* text;  // nullptr: refused as too deep
    } cases[] = {
        {"string in arrays at the limit", "[", "\"s\"", "]", kMaxJsonDepth, "s "},
        {"string in arrays past the limit", "[", "\"s\"", "]", kMaxJsonDepth + 1, nullptr},
        {"string in objects at the limit", "{\"k\":", "\"s\"", "}", kMaxJsonDepth, "s "},
        {"string in objects past the limit", "{\"k\":", "\"s\"", "}", kMaxJsonDepth + 1, nullptr},
        {"empty array at the limit", "[", "[]", "]", kMaxJsonDepth, ""},
        {"empty array past the limit", "[", "[]", "]", kMaxJsonDepth + 1, nullptr},
        {"empty object past the limit", "[", "{}", "]", kMaxJsonDepth + 1, nullptr},
    };
    for (const auto& c : cases) {
        // The second form holds 1e999 in an outer array, which is one of the containers.
        const std::string forms[] = {
            Nest(c.open, c.inner, c.close, c.depth),
            "[1e999, " + Nest(c.open, c.inner, c.close, c.depth - 1) + "]",
        };
        for (const std::string& json : forms) {
            SCOPED_TRACE(std::string(c.what) + (json.starts_with("[1e999") ? ", with 1e999" : ""));
            const Result<std::string> r = JsonText(json);
            if (c.text) {
                ASSERT_TRUE(r.has_value()) << r.error().message;
                EXPECT_EQ(*r, c.text);
            } else {
                ASSERT_FALSE(r.has_value());
                EXPECT_TRUE(r.error().message.starts_with(kTooDeep)) << r.error().message;
            }
        }
    }
}

TEST(DocJson, HostileNestingIsRefused) {
    const std::string arrays = Nest("[", "", "]", kHostileDepth);
    const std::string objects = Nest("{\"a\":", "\"s\"", "}", kHostileDepth);
    const struct {
        const char* what;
        std::string json;
        bool tooDeep;  // else another parse error
    } cases[] = {
        {"arrays", arrays, true},
        {"arrays after a number out of range", "[1e999," + arrays + "]", true},
        {"objects", objects, true},
        {"objects after a number out of range", "{\"n\": 1e999, \"a\": " + objects + "}", true},
        {"arrays never closed", std::string(kHostileDepth, '['), false},
        {"arrays never closed after a number out of range",
         "[1e999," + std::string(kHostileDepth, '['), false},
    };
    const DocJson json;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<std::string> r = JsonText(c.json);
        ASSERT_FALSE(r.has_value());
        if (c.tooDeep) {
            EXPECT_TRUE(r.error().message.starts_with(kTooDeep)) << r.error().message;
        }
        // The extractor's error path: empty results and the error printed.
        TextResult t;
        const std::string printed = CaptureDebug([&] {
            t = json.GetTextFromBuffer("n", c.json, static_cast<int64_t>(c.json.size()),
                                       "application/json", 1);
        });
        EXPECT_EQ(t.text, "");
        EXPECT_EQ(t.elapsed, "");
        EXPECT_EQ(printed, "提取文本: 正在解析json(buffer)文档...\nError decoding json file: " +
                               r.error().message + "\n");
    }
}

// The sniffer's JSON check keeps its open containers in a string on the heap; a
// whole deep document (as DocJson checks it before its second reading) is fine.
TEST(JsonPrefix, HostileNesting) {
    const std::string balanced = Nest("[", "", "]", kHostileDepth);
    const std::string open(kHostileDepth, '[');
    EXPECT_TRUE(IsJsonWindow(balanced, false));
    EXPECT_TRUE(IsJsonContainerWindow(balanced, false));
    EXPECT_FALSE(IsJsonWindow(open, false));
    EXPECT_TRUE(IsJsonWindow(open, true));
    EXPECT_FALSE(IsJsonWindow(balanced + "]", false));
    // Identified by its first bytes as JSON; the reader then refuses it.
    EXPECT_EQ(IdentifyFromBuffer(balanced).mimeType, "application/json");
    EXPECT_EQ(IdentifyFromBuffer(open).mimeType, "application/json");
}

TEST(DocXml, NestingBound) {
    const std::string tooDeep = "XML syntax error on line 1: elements nested deeper than " +
                                std::to_string(xml::kMaxXmlDepth);
    const struct {
        const char* what;
        std::string xml;
        const char* text;
        bool refused;
    } cases[] = {
        {"at the bound", Nest("<a>", "x", "</a>", xml::kMaxXmlDepth), "x", false},
        {"past the bound", Nest("<a>", "x", "</a>", xml::kMaxXmlDepth + 1), "", true},
        {"empty element past the bound", Nest("<a>", "<b/>", "</a>", xml::kMaxXmlDepth), "", true},
        {"text before a hostile nest is kept",
         "<r>before" + Nest("<a>", "x", "</a>", kHostileDepth) + "</r>", "before", true},
        {"hostile nest never closed", "<r>t" + Nest("<a>", "", "", kHostileDepth), "t", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const XmlTextResult r = XmlText(c.xml);
        EXPECT_EQ(r.text, c.text);
        ASSERT_EQ(r.error.has_value(), c.refused);
        if (c.refused) {
            EXPECT_EQ(r.error->message, tooDeep);
        }
    }
}

// The parts of Office packages stop at their own, larger bound.
TEST(XmlEvents, PackagePartsStopAtTheirBound) {
    xml::XmlHandler handler;
    const Status parsed = xml::ParseXml(Nest("<a>", "x", "</a>", kHostileDepth), handler);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "XML syntax error on line 1: elements nested deeper than " +
                                          std::to_string(xml::kMaxPartXmlDepth));
}

// A reader that lifts the bound still holds the nesting on the heap only.
TEST(XmlEvents, UnboundedNestingIsReadOnTheHeap) {
    struct Count final : xml::XmlHandler {
        size_t depth = 0, deepest = 0;
        std::string text;
        void OnStart(std::string_view, const xml::Attributes&) override {
            deepest = std::max(deepest, ++depth);
        }
        void OnEnd(std::string_view) override { --depth; }
        void OnText(std::string_view t) override { text.append(t); }
    } handler;
    const Status parsed = xml::ParseXml(Nest("<a>", "x", "</a>", kHostileDepth), handler,
                                        xml::Encoding::Declared, xml::kNoXmlDepthLimit);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(handler.deepest, kHostileDepth);
    EXPECT_EQ(handler.depth, 0u);
    EXPECT_EQ(handler.text, "x");
}

// The HTML tokenizer builds no tree: any nesting is a flat run of tags.
TEST(DocHtml, HostileNesting) {
    const std::string scripts = Nest("<script>", "", "", kHostileDepth);
    const struct {
        const char* what;
        std::string html;
        std::string text;
    } cases[] = {
        {"nested elements", Nest("<div><b>", "x", "</b></div>", kHostileDepth), "x"},
        {"elements never closed", Nest("<div>", "x", "", kHostileDepth), "x"},
        {"script openings in a script", "<script>" + scripts + "x</script>after", "after"},
        {"script openings in an upper-case script", "<SCRIPT>" + scripts + "x</SCRIPT>after",
         "after"},
        {"comments in comments", Nest("<!--", "x", "-->", kHostileDepth),
         Nest("", "", "-->", kHostileDepth - 1)},
        {"titles in a title", Nest("<title>", "&amp;", "</title>", kHostileDepth),
         Nest("<title>", "&", "", kHostileDepth - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HtmlText(c.html), c.text);
    }
}

}  // namespace
}  // namespace dlp::doctotext
