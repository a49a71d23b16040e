#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "doctotext/compressextractor/ArchiveExtractors.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/TextExtractorFactory.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/extractor_interface/UnknownType.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using namespace std::chrono_literals;

TEST(Duration, Texts) {
    // Below one second a single unit carries a decimal fraction, so 1500ns is 1.5µs. From one
    // second on, hours, minutes and seconds are written, with zero parts kept after the first, so
    // 62min is 1h2m0s. The last case is the one value whose negation does not fit in 64 bits, so
    // its sign cannot be removed by plain negation.
    const struct {
        std::chrono::nanoseconds span;
        const char* text;
    } cases[] = {
        {0ns, "0s"},
        {1ns, "1ns"},
        {999ns, "999ns"},
        {1us, "1µs"},
        {250us, "250µs"},
        {1500ns, "1.5µs"},
        {1ms, "1ms"},
        {1234567ns, "1.234567ms"},
        {1500ms, "1.5s"},
        {1s, "1s"},
        {90500ms, "1m30.5s"},
        {62min, "1h2m0s"},
        {2h, "2h0m0s"},
        {1h + 1ns, "1h0m0.000000001s"},
        {-1500ms, "-1.5s"},
        {-250us, "-250µs"},
        {std::chrono::nanoseconds(INT64_MIN), "-2562047h47m16.854775808s"},
    };
    for (const auto& c : cases) EXPECT_EQ(DurationText(c.span), c.text) << c.span.count();
}

TEST(DebugSwitch, ValuesOfDebug) {
    // Surrounding blanks and letter case do not matter, so TRUE between blanks turns the switch
    // on. A value outside the accepted words turns it off, as does an unset variable.
    const struct {
        const char* value;  // nullptr: unset
        bool on;
    } cases[] = {
        {nullptr, false}, {"", false},        {"1", true},  {"on", true},      {"yes", true},
        {"true", true},   {" TRUE \t", true}, {"On", true}, {"0", false},      {"no", false},
        {"off", false},   {"false", false},   {"2", false}, {"enable", false}, {"y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        SetDebug(!c.on);  // the previous state must not survive
        if (c.value)
            setenv("DLP_TEST_DEBUG", c.value, 1);
        else
            unsetenv("DLP_TEST_DEBUG");
        // Takes the variable's name, so the test can use one of its own and leave the usual
        // setting alone.
        SetDebugFromEnv("DLP_TEST_DEBUG");
        EXPECT_EQ(IsDebug(), c.on);
    }
    SetDebug(false);
}

TEST(DebugSwitch, LineItemsJoinedBySpaces) {
    EXPECT_EQ(JoinItems("a:", 12, std::string("b"), Error("boom")), "a: 12 b boom");
    EXPECT_EQ(JoinItems("err:", std::optional<Error>()), "err: <nil>");
    // An outcome prints as its error; a success, whatever its value, as "<nil>".
    EXPECT_EQ(JoinItems("lo hi:", Result<int64_t>(7), Result<int64_t>(Fail("bad size"))),
              "lo hi: <nil> bad size");
    SetDebug(false);
    std::optional<ConsoleCapture> console(std::in_place);
    DebugPrint("hidden");
    EXPECT_EQ(testing::StopCapture(console), "");
    SetDebug(true);
    console.emplace();
    DebugPrint("shown", 7);
    EXPECT_EQ(testing::StopCapture(console), "shown 7\n");
    SetDebug(false);
}

TEST(MemberDispatch, FamiliesByExactString) {
    // Blanks around the string are ignored, but the rest must match exactly, case and charset
    // parameter included: text/plain alone is unknown, while text/plain; charset=utf-8 is a
    // document.
    const struct {
        const char* mime;
        ExtractorFamily family;
    } cases[] = {
        {"text/plain; charset=utf-8", ExtractorFamily::Document},
        {" text/plain; charset=utf-8 ", ExtractorFamily::Document},
        {"text/plain", ExtractorFamily::Unknown},
        {"text/plain; charset=utf-16le", ExtractorFamily::Document},  // decoded to UTF-8
        {"text/plain; charset=gb18030", ExtractorFamily::Document},
        {"TEXT/HTML; charset=utf-8", ExtractorFamily::Unknown},
        {"text/html; charset=utf-8", ExtractorFamily::Document},
        {"text/xml; charset=utf-8", ExtractorFamily::Document},
        {"application/json", ExtractorFamily::Document},
        {"application/pdf", ExtractorFamily::Document},
        {"application/x-ole-storage", ExtractorFamily::Document},
        {"application/vnd.ms-excel", ExtractorFamily::Document},
        {"application/vnd.ms-powerpoint", ExtractorFamily::Document},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         ExtractorFamily::Document},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
         ExtractorFamily::Document},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
         ExtractorFamily::Document},
        {"application/msword", ExtractorFamily::Document},
        {"image/png", ExtractorFamily::Image},
        {"image/bmp", ExtractorFamily::Image},
        {"image/gif", ExtractorFamily::Image},
        {"image/jpeg", ExtractorFamily::Image},
        {"image/tiff", ExtractorFamily::Image},
        {"image/vnd.mozilla.apng", ExtractorFamily::Unknown},
        {"application/zip", ExtractorFamily::Archive},
        {"application/x-tar", ExtractorFamily::Archive},
        {"application/gzip", ExtractorFamily::Archive},
        {"application/x-7z-compressed", ExtractorFamily::Archive},
        {"application/x-rar-compressed", ExtractorFamily::Archive},
        {"application/x-rar", ExtractorFamily::Archive},
        {"application/rar", ExtractorFamily::Archive},
        {"application/octet-stream", ExtractorFamily::Unknown},
        {"", ExtractorFamily::Unknown},
    };
    // The quotes make an empty or blank-padded string visible in a failure.
    for (const auto& c : cases) EXPECT_EQ(FamilyOf(c.mime), c.family) << "'" << c.mime << "'";
}

// Marks the bytes it is given, so that a test sees which registry read them.
class Marker final : public TextExtractor {
  protected:
    TextResult Extract(const Source& source, const ExtractContext&) const override {
        return {"<" + std::string(source.Bytes()) + ">", "0s"};
    }
};

// A walk dispatches its members through the registry of its extraction, also for a
// nested archive, never through the library's beside it.
TEST(ExtractorRegistry, MembersGoThroughTheExtractionsRegistry) {
    const Marker marker;
    const compress::CompressZip zip;
    const ExtractorRegistry registry({{mime::kZip, ExtractorFamily::Archive, zip}},
                                     {marker, marker, marker, zip});
    const std::string inner = testing::MakeArchive(testing::Writer::Zip, {{"b.txt", "two"}});
    const std::string outer =
        testing::MakeArchive(testing::Writer::Zip, {{"a.txt", "one"}, {"inner.zip", inner}});
    Extraction run(registry);
    const TextResult r = zip.Run(Source::Buffer("t", outer, static_cast<int64_t>(outer.size())),
                                 ExtractContext::Start(run));
    EXPECT_EQ(r.text, "<one><two>");
}

TEST(TextExtractorFactory, ExactTrimmedCaseSensitive) {
    // Extractors are compared by address: the factory returns references, and strings that name
    // the same type must lead to the same object.
    const TextExtractor* unknown = &UnknownType::Instance();
    const TextExtractor* text = &TextExtractorFactory("text/plain; charset=utf-8");
    EXPECT_NE(text, unknown);
    EXPECT_EQ(&TextExtractorFactory(" text/plain; charset=utf-8 "), text);
    EXPECT_EQ(&TextExtractorFactory("text/plain"), unknown);
    EXPECT_EQ(&TextExtractorFactory("TEXT/HTML; charset=utf-8"), unknown);
    EXPECT_EQ(&TextExtractorFactory(""), unknown);
    for (const char* m :
         {"text/html; charset=utf-8", "text/xml; charset=utf-8", "application/json"}) {
        EXPECT_NE(&TextExtractorFactory(m), unknown) << m;
        EXPECT_NE(&TextExtractorFactory(m), text) << m;
    }
}

TEST(UnknownType, EmptyResultsNoHandlerCall) {
    int calls = 0;
    // Returns a status of 7, so the 0 checked below cannot have come from the handler.
    OnTextDetectHandler handler = [&calls](std::string_view, int64_t, std::string_view,
                                           std::string_view, int64_t, void*) {
        ++calls;
        return HandlerResult{7, std::nullopt};
    };
    const UnknownType& u = UnknownType::Instance();
    // Needed for the lines to be printed at all, and switched on before the capture begins and off
    // after it ends.
    SetDebug(true);
    std::optional<ConsoleCapture> console(std::in_place);
    const TextResult f = u.GetTextFromFile("/some/file", 3, "x", 1);
    const CallbackResult fc =
        u.GetTextFromFileWithCallback("/some/file", 3, "x", 1, handler, nullptr);
    const TextResult b = u.GetTextFromBuffer("n", "abc", 3, "x", 1);
    const CallbackResult bc =
        u.GetTextFromBufferWithCallback("n", "abc", 3, "x", 1, handler, nullptr);
    const std::string out = testing::StopCapture(console);
    SetDebug(false);
    // One line for each of the four calls, in call order. The file forms put the path first, while
    // the buffer forms leave out the name n they were given.
    EXPECT_EQ(out,
              "/some/file 未知文档忽略\n/some/file 未知文档忽略\n未知文档忽略\n未知文档忽略\n");
    EXPECT_EQ(calls, 0);
    for (const TextResult& r : {f, b}) {
        EXPECT_TRUE(r.text.empty());
        EXPECT_TRUE(r.elapsed.empty());
    }
    for (const CallbackResult& r : {fc, bc}) {
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.text.empty());
        EXPECT_TRUE(r.elapsed.empty());
    }
}

}  // namespace
}  // namespace dlp::doctotext
