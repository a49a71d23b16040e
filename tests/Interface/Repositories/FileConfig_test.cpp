/*
 * Checks how strategy records are stored as JSON and read back: the indented file layout, the
 * compact form for logs, and the rules for decoding. Writes must be all or nothing, so the tests
 * also look at the folder for leftovers and at the old content after a failure. The failure is
 * forced through process-wide limits, which have to be restored before the test goes on.
 */
#include "Interface/Repositories/FileConfig.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "common/ConsoleLine.hpp"
#include "support/ScopedLogDir.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {

TEST(FileConfig, WritesTheIndentedLayout) {
    test::ScopedLogDir logs;
    test::ScratchDir dir;
    BurnStrategyParameter burn;
    burn.KeywordsId = "k1";
    burn.KeywordsName = "n";
    burn.Keywords = std::vector<std::string>{"a&b", "c", "<\xE2\x80\xA8\"\\\n>"};
    ASSERT_TRUE(WriteToJSONFile(burn, dir / "burn.json"));
    EXPECT_EQ(test::ReadFile(dir / "burn.json"),
              "{\n  \"KeywordsId\": \"k1\",\n  \"KeywordsName\": \"n\",\n  \"Keywords\": [\n"
              "    \"a\\u0026b\",\n    \"c\",\n    \"\\u003c\\u2028\\\"\\\\\\n\\u003e\"\n  ]\n}");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "burn.json").c_str(), &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the file must have mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // An empty list is written as [], unlike an unset one, which the compact form shows as null.
    burn.Keywords = std::vector<std::string>{};
    ASSERT_TRUE(WriteToJSONFile(burn, dir / "burn.json"));
    EXPECT_EQ(test::ReadFile(dir / "burn.json"),
              "{\n  \"KeywordsId\": \"k1\",\n  \"KeywordsName\": \"n\",\n  \"Keywords\": []\n}");
    // Only the record is left in the folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileConfig, AFailedWriteKeepsTheStoredRecord) {
    test::ScopedLogDir logs;
    test::ScratchDir dir;
    ASSERT_TRUE(WriteToJSONFile(WatermarkStrategyParameter{"w1", "text"}, dir / "wm.json"));
    std::string before = test::ReadFile(dir / "wm.json");

    // A file-size limit below the new record's size makes its write fail midway.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process; once it is ignored, a write beyond the limit fails with
    // an error instead.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered: an unprivileged process could not raise the hard one again.
    // The 200-character text alone exceeds 64 bytes.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const dlp::ConsoleCapture console;
    auto r =
        WriteToJSONFile(WatermarkStrategyParameter{"w2", std::string(200, 'x')}, dir / "wm.json");
    std::string out = console.Stdout();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    // Checked only now, because the limit and the signal setting apply to the whole process,
    // including the test framework's own output.
    EXPECT_FALSE(r);
    EXPECT_EQ(out, "写入文件失败:\n");
    EXPECT_EQ(test::ReadFile(dir / "wm.json"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileConfig, ReadingRules) {
    struct Case {
        std::string json;
        std::string error;  // empty: decodes
        std::string id;
        std::optional<std::vector<std::string>> keywords;
    };
    // Names match in any case, unknown fields are skipped, and null, alone or as the list, leaves
    // the list unset. Blanks around the object are accepted, but other text after it is refused.
    const Case cases[] = {
        {R"({"KeywordsId":"k","KeywordsName":"n","Keywords":["a","b"]})", "", "k", {{"a", "b"}}},
        {R"({"keywordsid":"k","KEYWORDS":["x"],"Other":{"deep":[1]}})", "", "k", {{"x"}}},
        {R"({"Keywords":null})", "", "", std::nullopt},
        {"null", "", "", std::nullopt},
        {" \n{\"Keywords\":[]}\n ", "", "", std::vector<std::string>{}},
        {R"({"Keywords":"a"})",
         "json: cannot unmarshal string into field Keywords of type []string",
         "",
         {}},
        {R"({"Keywords":[1]})",
         "json: cannot unmarshal number into field Keywords of type string",
         "",
         {}},
        {R"({"KeywordsId":5})",
         "json: cannot unmarshal number into field KeywordsId of type string",
         "",
         {}},
        {R"({"Keywords":[]} x)", "json:", "", {}},
        {R"([1,2])", "json: cannot unmarshal array into an object", "", {}},
        {"", "json:", "", {}},
        {"{\"Keywords\":[\"a\"", "json:", "", {}},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so that fields absent from the JSON show their defaults
        // and not values from an earlier row.
        KeywordStrategy r;
        auto s = DecodeRecord(c.json, r);
        if (c.error.empty()) {
            ASSERT_TRUE(s) << c.json << ": " << s.error().message;
            EXPECT_EQ(r.KeywordsId, c.id) << c.json;
            EXPECT_EQ(r.Keywords, c.keywords) << c.json;
        } else {
            ASSERT_FALSE(s) << c.json;
            // Only the start is compared; cases that give just "json:" leave the rest of the
            // syntax message open.
            EXPECT_TRUE(s.error().message.starts_with(c.error))
                << c.json << ": " << s.error().message;
        }
    }
}

TEST(FileConfig, CompactFormForLogLines) {
    PrinterStrategyParameter p;
    p.KeywordsId = "k";
    // Unset fields are written too: an empty string for the name, null for the list.
    EXPECT_EQ(EncodeCompact(p), R"({"KeywordsId":"k","KeywordsName":"","Keywords":null})");
    EXPECT_EQ(EncodeCompact(WatermarkStrategyParameter{"1", "a<b"}),
              R"({"WatermarkId":"1","WatermarkText":"a\u003cb"})");
}

}  // namespace dlp
