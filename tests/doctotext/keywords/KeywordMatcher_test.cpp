#include "doctotext/keywords/KeywordMatcher.hpp"

#include <gtest/gtest.h>

#include <random>

namespace dlp::doctotext {
namespace {

using Words = std::vector<std::string>;

// The meaning, one scan per keyword.
std::string Naive(std::string_view text, const Words& keywords) {
    for (const std::string& k : keywords)
        if (text.find(k) != std::string_view::npos) return k;
    return {};
}

using Engine = KeywordMatcher::Engine;

// Every behaviour holds for both engines: Vectorscan where the library has it, and
// our own automaton.
class KeywordEngines : public ::testing::TestWithParam<Engine> {
  protected:
    std::string Find(std::string_view text, const Words& keywords) const {
        const KeywordMatcher m(keywords, GetParam());
        const auto hit = m.FindFirst(text);
        return hit ? m.Keyword(*hit) : std::string();
    }
};

INSTANTIATE_TEST_SUITE_P(KeywordMatcher, KeywordEngines,
                         ::testing::Values(Engine::Fastest, Engine::Automaton),
                         [](const auto& info) {
                             return info.param == Engine::Fastest ? "Fastest" : "Automaton";
                         });

TEST(KeywordMatcher, TheFastestEngineIsVectorscanWhereTheLibraryHasIt) {
    const KeywordMatcher fastest({"a", "b"}), own({"a", "b"}, Engine::Automaton);
#ifdef DLP_HAVE_VECTORSCAN
    EXPECT_TRUE(fastest.UsesVectorscan());
#else
    EXPECT_FALSE(fastest.UsesVectorscan());
#endif
    EXPECT_FALSE(own.UsesVectorscan());
    EXPECT_FALSE(KeywordMatcher({"", "a"}).UsesVectorscan()) << "nothing to search for";
}

TEST_P(KeywordEngines, FirstKeywordInListOrder) {
    const struct {
        const char* what;
        const char* text;
        Words keywords;
        const char* found;
    } cases[] = {
        {"list order, not text order", "beta then alpha", {"alpha", "beta"}, "alpha"},
        {"later keyword only", "beta", {"alpha", "beta"}, "beta"},
        {"none", "gamma", {"alpha", "beta"}, ""},
        {"no keywords", "anything", {}, ""},
        {"empty keyword first", "alpha", {"", "alpha"}, ""},
        {"empty keyword ends the list", "beta", {"alpha", "", "beta"}, ""},
        {"found before the empty keyword", "alpha", {"beta", "alpha", ""}, "alpha"},
        {"chinese", "本文件含有机密信息", {"绝密", "机密"}, "机密"},
        {"chinese prefix is not a match", "机关", {"机密"}, ""},
        {"case-sensitive", "Secret", {"secret"}, ""},
        {"overlapping", "abcd", {"bcd", "abc"}, "bcd"},
        {"keyword inside another", "xabcx", {"b", "abc"}, "b"},
        {"suffix through failure links", "aaab", {"zz", "ab"}, "ab"},
        {"duplicates", "x", {"x", "x"}, "x"},
        {"pattern characters are literal", "a.b", {"a*b", ".b"}, ".b"},
        {"bytes", "\xFF\x00z", {std::string("\x00z", 2)}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        if (std::string_view(c.what) == "bytes") text = std::string("\xFF\x00z", 3);
        const std::string expected = c.found ? c.found : std::string("\x00z", 2);
        EXPECT_EQ(Find(text, c.keywords), expected);
        EXPECT_EQ(Naive(text, c.keywords), expected);
    }
}

TEST_P(KeywordEngines, MatchesAcrossPieces) {
    const KeywordMatcher m({"绝密", "机密文件", "plan"}, GetParam());
    const std::string text = "一份机密文件和plan";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        for (size_t cut2 = cut; cut2 <= text.size(); ++cut2) {
            KeywordScan scan(m);
            scan.Feed(std::string_view(text).substr(0, cut));
            scan.Feed(std::string_view(text).substr(cut, cut2 - cut));
            scan.Feed(std::string_view(text).substr(cut2));
            ASSERT_TRUE(scan.Found()) << cut << " " << cut2;
            EXPECT_EQ(*scan.Found(), 1u);
        }
    }
    KeywordScan first(m);
    first.Feed("绝");
    EXPECT_FALSE(first.Settled());
    first.Feed("密");
    EXPECT_TRUE(first.Settled());
}

TEST_P(KeywordEngines, InvisibleCharactersInsideAWordHideNothing) {
    // Soft hyphen, zero-width space, non-joiner, joiner, word joiner, BOM.
    const std::string invisible[] = {"\xC2\xAD",     "\xE2\x80\x8B", "\xE2\x80\x8C",
                                     "\xE2\x80\x8D", "\xE2\x81\xA0", "\xEF\xBB\xBF"};
    for (const std::string& z : invisible) {
        SCOPED_TRACE(testing::PrintToString(z));
        // Inside the keyword, in a text long enough for the vector scan, at every
        // offset against its blocks.
        for (size_t pad = 0; pad < 40; ++pad) {
            const std::string text = std::string(pad, 'x') + "一份机" + z + "密" + z + "文件";
            EXPECT_EQ(Find(text, {"机密文件"}), "机密文件") << pad;
        }
        // Cut anywhere, the invisible character included.
        const KeywordMatcher m({"机密"}, GetParam());
        const std::string text = "这是机" + z + "密";
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            KeywordScan scan(m);
            scan.Feed(std::string_view(text).substr(0, cut));
            scan.Feed(std::string_view(text).substr(cut));
            EXPECT_TRUE(scan.Found()) << cut;
        }
        // A keyword holding one is found without it; the report is the keyword as given.
        EXPECT_EQ(Find("机密", {"机" + z + "密"}), "机" + z + "密");
    }
    // One made of the bytes around another once that is taken out goes too.
    EXPECT_EQ(Find("机\xC2\xE2\x80\x8B\xAD密", {"机密"}), "机密");
    // Visible characters that share their bytes' shape stay: U+2010 (hyphen),
    // U+00AE (registered sign), U+FEFE.
    EXPECT_EQ(Find("机\xE2\x80\x90密 机\xC2\xAE密 机\xEF\xBB\xBE密", {"机密"}), "");
}

TEST_P(KeywordEngines, AgreesWithNaiveOnRandomTexts) {
    std::mt19937 rng(12345);
    const std::string alphabet = "abc机";
    auto randomWord = [&](size_t maxLen) {
        std::string w;
        const size_t n = 1 + rng() % maxLen;
        for (size_t i = 0; i < n; ++i) {
            const size_t k = rng() % 4;
            w += k < 3 ? std::string(1, alphabet[k]) : std::string("机");
        }
        return w;
    };
    for (int round = 0; round < 300; ++round) {
        Words keywords;
        const size_t n = 1 + rng() % 12;
        for (size_t i = 0; i < n; ++i) keywords.push_back(randomWord(4));
        if (round % 10 == 0) keywords.insert(keywords.begin() + static_cast<long>(rng() % n), "");
        const std::string text = randomWord(40);
        EXPECT_EQ(Find(text, keywords), Naive(text, keywords)) << text;
    }
}

TEST_P(KeywordEngines, LongTextsAtEveryLaneBoundary) {
    // Long pieces are searched in side-by-side lanes: a keyword straddling a lane
    // boundary, or at either end, must still be found, and the state carried into
    // the next piece must be right.
    const Words keywords = {"绝密", "机密文件", "zq"};
    std::string base;
    while (base.size() < 64 * 1024) base += "文件 plain 机密 words ";
    for (size_t lanes : {1, 2, 3, 4}) {
        for (int delta : {-5, -3, -1, 0, 1, 4}) {
            std::string text = base;
            const size_t at =
                std::min(text.size() - 8,
                         static_cast<size_t>(static_cast<long>(text.size() * lanes / 4) + delta));
            text.replace(at, 6, "绝密");
            EXPECT_EQ(Find(text, keywords), Naive(text, keywords)) << lanes << delta;
        }
    }
    // A match split between two long pieces.
    const KeywordMatcher m(keywords, GetParam());
    KeywordScan scan(m);
    scan.Feed(base + "机密");
    scan.Feed("文件" + base);
    ASSERT_TRUE(scan.Found());
    EXPECT_EQ(*scan.Found(), 1u);
}

// A worker is handed the daemon's compiled matcher (Compiled()). Bytes of another list,
// another way of matching or no database at all must not be used: the matcher made with
// them answers as one compiled from its own list.
TEST(KeywordMatcher, CompiledBytesAreUsedOnlyForTheirOwnList) {
    const Words list = {"机密", "SECRET", "plan"};
    const KeywordMatcher original(list);
    const std::string compiled = original.Compiled();
#ifdef DLP_HAVE_VECTORSCAN
    ASSERT_FALSE(compiled.empty());
#endif
    const std::string otherList = KeywordMatcher(Words{"plan", "机密", "SECRET"}).Compiled();
    const std::string folded = KeywordMatcher(list, KeywordMatch::Folded).Compiled();
    const std::string truncated = compiled.substr(0, compiled.size() - compiled.size() / 3);
    const std::string tagOnly = compiled.substr(0, compiled.find('\n', 30) + 1);
    std::string flipped = compiled;
    flipped[tagOnly.size() - 2] ^= 1;  // a digit of the tag
    struct Case {
        const char* name;
        KeywordMatch match;
        std::string bytes;
    } cases[] = {
        {"its own", KeywordMatch::Exact, compiled},
        {"another list's", KeywordMatch::Exact, otherList},
        {"folded, given to an exact matcher", KeywordMatch::Exact, folded},
        {"exact, given to a folded matcher", KeywordMatch::Folded, compiled},
        {"cut short", KeywordMatch::Exact, truncated},
        {"the tag alone", KeywordMatch::Exact, tagOnly},
        {"a tag changed", KeywordMatch::Exact, flipped},
        {"none", KeywordMatch::Exact, ""},
        {"not a database", KeywordMatch::Exact, tagOnly + std::string(4096, 'x')},
    };
    const struct {
        std::string text;
        std::optional<size_t> exact, folded;
    } texts[] = {
        {"a plan and a SECRET", 1, 1},
        {"plan 机密", 0, 0},
        {"secret plans", 2, 1},
        {"nothing here", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const KeywordMatcher m(list, c.match, c.bytes);
        EXPECT_EQ(m.UsesVectorscan(), original.UsesVectorscan()) << c.name;
        for (const auto& t : texts)
            EXPECT_EQ(m.FindFirst(t.text), c.match == KeywordMatch::Exact ? t.exact : t.folded)
                << c.name << ": " << t.text;
    }
    // What the matcher made of them compiles out to the same bytes again.
    EXPECT_EQ(KeywordMatcher(list, KeywordMatch::Exact, compiled).Compiled(), compiled);
    EXPECT_TRUE(KeywordMatcher(list, Engine::Automaton).Compiled().empty());
}

TEST(KeywordMatcher, HugePiecesScannedInPartsMissNothing) {
    // Vectorscan scans pieces of many MiB in parts on several cores: a keyword straddling
    // a boundary between parts (for 2, 3 or 4 parts), or the boundary with the piece
    // before or after, must still be found, and the lowest index still wins.
    const Words keywords = {"alpha-key", "bravo-key", "charlie-key"};
    std::string big;
    big.reserve(32u << 20);
    while (big.size() < (32u << 20)) big += "alpha bravo key 机密 charlie-ke ";
    const std::string_view bravo = "bravo-key";
    const KeywordMatcher m(keywords);
    auto found = [&](std::initializer_list<std::string_view> pieces) -> std::optional<size_t> {
        KeywordScan scan(m);
        for (std::string_view p : pieces) scan.Feed(p);
        return scan.Found();
    };
    EXPECT_EQ(found({big}), std::nullopt);
    // Each case writes into the text and puts the bytes back, sparing 32 MiB copies.
    auto with = [&](size_t at, std::string_view word, auto&& check) {
        const std::string saved = big.substr(at, word.size());
        big.replace(at, word.size(), word);
        check();
        big.replace(at, word.size(), saved);
    };
    for (size_t parts : {2, 3, 4}) {
        for (size_t i = 1; i < parts; ++i) {
            for (size_t before : {1, 8}) {
                const size_t at = big.size() / parts * i;
                with(at - before, bravo, [&] {
                    EXPECT_EQ(found({big}), 1u) << parts << " " << i << " " << before;
                    with(at + 1000, "alpha-key", [&] { EXPECT_EQ(found({big}), 0u); });
                });
            }
        }
    }
    // An invisible character in a huge piece: inside the keyword at a boundary between
    // parts, or elsewhere while the keyword runs from the piece before into this one.
    for (size_t parts : {2, 3, 4}) {
        const size_t at = big.size() / parts;
        with(at - 7, "bravo-\xE2\x80\x8Bkey", [&] { EXPECT_EQ(found({big}), 1u) << parts; });
        with(at - 1, "\xEF\xBB\xBF", [&] {
            EXPECT_EQ(found({"bra", "vo-key" + big}), 1u) << parts;
            EXPECT_EQ(found({big}), std::nullopt) << parts;
        });
    }
    const std::string_view head = bravo.substr(0, 4), tail = bravo.substr(4);
    EXPECT_EQ(found({"x", head, std::string(tail) + big}), 1u) << "into a huge piece";
    EXPECT_EQ(found({big + std::string(head), tail}), 1u) << "out of a huge piece";
    EXPECT_EQ(found({big + std::string(head), big, tail}), std::nullopt);
    EXPECT_EQ(found({big, big + "charlie-key", big, "alpha-key"}), 0u);
}

// Folded and exact answers side by side: folding finds other spellings of the
// same word and nothing more.
TEST_P(KeywordEngines, FoldedMatchesOtherCaseAndCompatibilityForms) {
    const struct {
        const char* what;
        std::string text;
        Words keywords;
        std::string folded, exact;
    } cases[] = {
        {"other case", "ref Secret-4711.", {"SECRET-4711", "机密"}, "SECRET-4711", ""},
        {"full-width letters", "ＳＥＣＲＥＴ-4711", {"SECRET-4711", "机密"}, "SECRET-4711", ""},
        {"full-width letters and digits",
         "ＳＥＣＲＥＴ-４７１１",
         {"SECRET-4711"},
         "SECRET-4711",
         ""},
        {"chinese as it is", "本文件含有机密信息", {"SECRET-4711", "机密"}, "机密", "机密"},
        {"keyword written full-width", "a top secret plan", {"ＳＥＣＲＥＴ"}, "ＳＥＣＲＥＴ", ""},
        {"keyword written in capitals", "the secret", {"THE SECRET"}, "THE SECRET", ""},
        {"composed and decomposed", "Cafe\u0301 menu", {"CAFÉ"}, "CAFÉ", ""},
        {"a letter with an accent is another letter", "cafe\u0301", {"cafe"}, "", "cafe"},
        {"list order", "SECRET 机密", {"机密", "secret"}, "机密", "机密"},
        {"no hit", "public notice", {"secret"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeywordMatcher folded(c.keywords, KeywordMatch::Folded, GetParam());
        const KeywordMatcher exact(c.keywords, KeywordMatch::Exact, GetParam());
        const auto name = [](const KeywordMatcher& m, const std::optional<size_t>& hit) {
            return hit ? m.Keyword(*hit) : std::string();
        };
        EXPECT_EQ(name(folded, folded.FindFirst(c.text)), c.folded);
        EXPECT_EQ(name(exact, exact.FindFirst(c.text)), c.exact);
        EXPECT_EQ(Find(c.text, c.keywords), c.exact) << "the default is exact";
    }
}

TEST_P(KeywordEngines, FoldedAnswerDoesNotDependOnWhereTheTextIsCut) {
    // A combining accent that turns "cafe" into another word, full-width letters,
    // Chinese, bytes that are not UTF-8, and a keyword at the very end, which the
    // folder holds back until the text ends. Cut into three pieces at every pair
    // of places, through characters and sequences alike.
    const struct {
        std::string text;
        Words keywords;
        std::optional<size_t> found;
    } cases[] = {
        {"Cafe\u0301 ＳＥＣＲＥＴ", {"cafe", "secret"}, 1},
        {"x Cafe\u0301", {"cafe", "CAFÉ"}, 1},
        {"\xFF\xC3(\xE4\xB8 机\xC2\xAD密 ＳＥＣＲＥＴ-４７１１", {"secret-4711", "机密"}, 0},
        {"\xE6\x9C\xBA机\xE6\x9C", {"机密"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const KeywordMatcher m(c.keywords, KeywordMatch::Folded, GetParam());
        ASSERT_EQ(m.FindFirst(c.text), c.found) << c.text;
        const std::string_view t = c.text;
        for (size_t cut = 0; cut <= t.size(); ++cut) {
            for (size_t cut2 = cut; cut2 <= t.size(); ++cut2) {
                KeywordScan scan(m);
                scan.Feed(t.substr(0, cut));
                scan.Feed(t.substr(cut, cut2 - cut));
                scan.Feed(t.substr(cut2));
                EXPECT_EQ(scan.Found(), c.found) << c.text << " cut at " << cut << ", " << cut2;
            }
        }
    }
}

TEST_P(KeywordEngines, FoldedFoundIsTheAnswerIfTheTextEndedThere) {
    // "cafe" held back at the end of a piece is a hit if the text ends there, and is
    // not once an accent follows; asking does not change what follows.
    const KeywordMatcher m({"cafe", "menu"}, KeywordMatch::Folded, GetParam());
    KeywordScan scan(m);
    scan.Feed("the CAFE");
    EXPECT_EQ(scan.Found(), 0u);
    EXPECT_FALSE(scan.Settled());
    scan.Feed("\u0301 ");
    EXPECT_EQ(scan.Found(), std::nullopt);
    scan.Feed("MENU");
    EXPECT_EQ(scan.Found(), 1u);
}

TEST_P(KeywordEngines, FoldedHugePiecesSearchedInPartsMissNothing) {
    // A folded piece of many MiB is folded and searched in parts on several cores,
    // each from a boundary near its share of the piece: a keyword written another
    // way across a boundary between parts (for 2, 3 or 4 parts), or across the piece
    // before or after, must still be found, and an accent that makes it another word
    // must not be cut off from it.
    const KeywordMatcher m({"cafe", "bravo-key", "charlie-key"}, KeywordMatch::Folded, GetParam());
    std::string big;
    big.reserve(32u << 20);
    while (big.size() < (32u << 20)) big += "Alpha bravo KEY 机密 charlie-ke ";
    auto found = [&](std::initializer_list<std::string_view> pieces) {
        KeywordScan scan(m);
        for (std::string_view p : pieces) scan.Feed(p);
        return scan.Found();
    };
    ASSERT_EQ(found({big}), std::nullopt);
    // Each case writes into the text and puts the bytes back, sparing 32 MiB copies.
    auto with = [&](size_t at, std::string_view word, auto&& check) {
        const std::string saved = big.substr(at, word.size());
        big.replace(at, word.size(), word);
        check();
        big.replace(at, word.size(), saved);
    };
    const std::string_view bravo = "ＢＲＡＶＯ-Key", cafe = "Cafe\u0301";
    for (size_t parts : {2, 3, 4}) {
        const size_t at = big.size() / parts;
        for (size_t before : {1, 14}) {
            with(at - before, bravo,
                 [&] { EXPECT_EQ(found({big}), 1u) << parts << " " << before; });
            with(at - std::min(before, cafe.size() - 1), cafe,
                 [&] { EXPECT_EQ(found({big}), std::nullopt) << parts << " " << before; });
        }
    }
    EXPECT_EQ(found({"x BRAV", "o-KEY" + big}), 1u) << "into a huge piece";
    EXPECT_EQ(found({big + "BRAV", "o-KEY"}), 1u) << "out of a huge piece";
    EXPECT_EQ(found({big + "CAFE", "\u0301"}), std::nullopt);
    EXPECT_EQ(found({big + "CAFE"}), 0u);
}

TEST_P(KeywordEngines, ManyLongKeywords) {
    // Enough distinct long keywords that the automaton's full table would not fit
    // its limit: it runs on the sparse trie.
    Words keywords;
    for (int i = 0; i < 40000; ++i) {
        std::string w;
        for (int k = 0; k < 40; ++k) w.push_back(static_cast<char>(1 + (i * 7 + k * 13) % 250));
        keywords.push_back(w);
    }
    keywords.push_back("needle");
    const std::string text = "hay hay needle hay " + keywords[39999] + " " + keywords[123];
    EXPECT_EQ(Find(text, keywords), Naive(text, keywords));
}

}  // namespace
}  // namespace dlp::doctotext
