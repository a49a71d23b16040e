/*
 * Checks how the keyword list is read from JSON, first from text alone, then from a file, then as
 * a matcher that follows the file. A missing list and an empty list are different results for the
 * parser and for the matcher, while Keywords() gives an empty list for both. The matcher test
 * keeps one BurnConfig through a chain of file changes, so each step depends on the ones before
 * it.
 */
#include "Interface/Repositories/BurnConfig.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using Words = std::vector<std::string>;
using test::ScratchDir;

TEST(BurnConfig, ReadAsTheCheckReadsThem) {
    // Field names match in any case. When both "KEYWORDS" and "Keywords" occur, the result is
    // {"b"}, from the entry that comes later and has the exact spelling.
    const struct {
        const char* json;
        std::optional<Words> keywords;  // nullopt: no list
        bool error;
    } cases[] = {
        {R"({"Keywords": ["机密", "plan"]})", Words{"机密", "plan"}, false},
        {R"({"keywords": ["a"], "Other": 1})", Words{"a"}, false},
        {R"({"KEYWORDS": ["a"], "Keywords": ["b"]})", Words{"b"}, false},
        {R"({"Keywords": []})", Words{}, false},
        {R"({"Keywords": null})", std::nullopt, false},
        {R"({"Other": ["a"]})", std::nullopt, false},
        {R"(null)", std::nullopt, false},
        {R"({"Keywords": [1]})", std::nullopt, true},
        {R"({"Keywords": "a"})", std::nullopt, true},
        {R"([1])", std::nullopt, true},
        {R"({"Keywords": [)", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = ParseBurnKeywords(c.json);
        ASSERT_EQ(!r, c.error);
        if (!r) {
            EXPECT_TRUE(r.error().message.starts_with("解析JSON失败: ")) << r.error().message;
            continue;
        }
        // Compares the optionals, so an absent list does not pass for an empty one.
        EXPECT_EQ(*r, c.keywords);
    }
}

TEST(BurnConfig, FileErrors) {
    ScratchDir dir;
    EXPECT_EQ(BurnConfig(dir / "none").Keywords().error().message, "文件不存在");
    EXPECT_EQ(BurnConfig(dir.File("empty", "")).Keywords().error().message, "文件内容为空");
    // A directory exists but cannot be read as a file, so it gives a read error rather than the
    // missing-file message.
    EXPECT_TRUE(BurnConfig(dir.path()).Keywords().error().message.starts_with("读取错误: "));
    EXPECT_TRUE(
        BurnConfig(dir.File("bad", "{")).Keywords().error().message.starts_with("解析JSON失败: "));
    EXPECT_EQ(*BurnConfig(dir.File("ok", R"({"Keywords": ["x"]})")).Keywords(), Words{"x"});
    EXPECT_EQ(*BurnConfig(dir.File("nolist", R"({"Keywords": null})")).Keywords(), Words{});
}

TEST(BurnConfig, MatcherFollowsTheFileAndKeepsTheLastGoodList) {
    ScratchDir dir;
    const std::string path = dir / "data.json";
    // Replaces the file the way the BurnStrategy method does: a new file renamed over it.
    auto replace = [&](const std::string& text) {
        // The rename swaps the whole file in one step and uses up "next", which leaves that name
        // free for the following call.
        ASSERT_EQ(std::rename(dir.File("next", text).c_str(), path.c_str()), 0);
    };
    // A null matcher and one without keywords both come out as an empty list here, so tests that
    // need to tell them apart look at the pointer itself.
    auto words = [](const std::shared_ptr<const doctotext::KeywordMatcher>& m) {
        Words out;
        for (size_t i = 0; m && i < m->Size(); ++i) out.push_back(m->Keyword(i));
        return out;
    };
    BurnConfig config(path);

    EXPECT_EQ(config.Matcher(), nullptr);  // no file
    replace(R"({"Keywords": null})");
    EXPECT_EQ(config.Matcher(), nullptr);  // no list: still unfilled

    replace(R"({"Keywords": ["a"]})");
    auto first = config.Matcher();
    EXPECT_EQ(words(first), Words{"a"});
    EXPECT_EQ(config.Matcher(), first);  // unchanged file: the same matcher

    replace(R"({"Keywords": []})");
    auto emptied = config.Matcher();
    ASSERT_NE(emptied, nullptr);  // an empty list is a list
    EXPECT_EQ(emptied->Size(), 0u);

    replace(R"({"Keywords": ["b", "c"]})");
    const auto filled = config.Matcher();
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(words(filled), (Words{"b", "c"}));
    // The same null list that left the matcher unfilled at the start now leaves the last good one
    // in place, as do broken and empty files.
    for (const char* unusable : {"{", "", R"({"Keywords": null})"}) {
        SCOPED_TRACE(unusable);
        replace(unusable);
        EXPECT_EQ(config.Matcher(), filled);
    }
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(config.Matcher(), filled);
}

}  // namespace
}  // namespace dlp
