#include "doctotext/keywords/TextFolder.hpp"

#include <gtest/gtest.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <random>
#include <string>
#include <vector>

namespace dlp::doctotext {
namespace {

// ICU's NFKC_Casefold of the whole text at once.
std::string IcuFold(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    n->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                     nullptr, status);
    EXPECT_TRUE(U_SUCCESS(status));
    return out;
}

std::string FoldInPieces(std::string_view text, const std::vector<size_t>& cuts) {
    TextFolder folder;
    std::string out;
    size_t from = 0;
    for (size_t cut : cuts) {
        folder.Fold(text.substr(from, cut - from), out);
        from = cut;
    }
    folder.Fold(text.substr(from), out);
    folder.Finish(out);
    return out;
}

// Random texts of long ASCII and Chinese stretches (the vector path) broken by
// everything else folding meets: capitals, full-width forms, characters that fold
// to several, combining marks that compose with what comes before them (ASCII
// included: '=' and U+0338 make U+2260), Hangul syllables and trailing jamo,
// invisible characters, characters outside the BMP, and, when asked, bytes that
// are not UTF-8.
std::string RandomText(std::mt19937& rng, bool illFormed) {
    static const std::vector<std::string> fragments = {
        "Secret", "ＳＥＣＲＥＴ", "４７１１", "ß",      "ΣΑΣ",          "Ⅻ",          "ﬁ", "\u3000",
        "、。",   "\uFDFA",       "\u0301",   "\u0338", "\u0327\u0301", "=",          "e", "A",
        "\uAC00", "\u11A8",       "\u00AD",   "\u200B", "\uFEFF",       "\U0001D400", "😀", "\uFF9E",
        "\u0130", "\u212B"};
    static const std::vector<std::string> broken = {"\xFF", "\x80",         "\xE4\xB8",
                                                    "\xC3", "\xED\xA0\x80", "\xF0\x9F"};
    std::string text;
    const size_t parts = 1 + rng() % 12;
    for (size_t i = 0; i < parts; ++i) {
        switch (rng() % 4) {
            case 0:
                for (size_t k = rng() % 150; k > 0; --k)
                    text.push_back(static_cast<char>(' ' + rng() % 95));
                break;
            case 1:
                for (size_t k = rng() % 60; k > 0; --k) {
                    const uint32_t c = 0x4000 + rng() % 0x6000;  // U+4000..U+9FFF
                    text += static_cast<char>(0xE0 | (c >> 12));
                    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    text += static_cast<char>(0x80 | (c & 0x3F));
                }
                break;
            case 2:
                for (size_t k = 1 + rng() % 4; k > 0; --k)
                    text += fragments[rng() % fragments.size()];
                break;
            default:
                if (illFormed) text += broken[rng() % broken.size()];
        }
    }
    return text;
}

TEST(TextFolder, FoldsAsIcuDoesTheWholeText) {
    const struct {
        std::string text, folded;
    } cases[] = {
        {"Secret-4711", "secret-4711"},
        {"ＳＥＣＲＥＴ-４７１１", "secret-4711"},
        {"机密文件", "机密文件"},
        {"Cafe\u0301 \u00C9", "caf\u00E9 \u00E9"},
        {"Stra\u00DFe \u1E9E", "strasse ss"},
        {"机\u00AD密\u200B", "机密"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextFolder::FoldWhole(c.text), c.folded) << c.text;

    std::mt19937 rng(4711);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = RandomText(rng, false);
        ASSERT_EQ(TextFolder::FoldWhole(text), IcuFold(text)) << testing::PrintToString(text);
    }
}

TEST(TextFolder, PiecesFoldAsTheWholeText) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = RandomText(rng, round % 2 == 1);
        const std::string whole = TextFolder::FoldWhole(text);
        std::vector<size_t> cuts;
        for (size_t k = rng() % 4; k > 0; --k) cuts.push_back(rng() % (text.size() + 1));
        std::sort(cuts.begin(), cuts.end());
        ASSERT_EQ(FoldInPieces(text, cuts), whole)
            << testing::PrintToString(text) << " cut at " << testing::PrintToString(cuts);
    }
    // Every single cut of a text with sequences of every length and combining marks.
    const std::string text = "=\u0338 e\u0327\u0301 \uAC00\u11A8 \U0001D400 ＳＥＣＲＥＴ机\xFF";
    for (size_t cut = 0; cut <= text.size(); ++cut)
        EXPECT_EQ(FoldInPieces(text, {cut}), TextFolder::FoldWhole(text)) << cut;
}

TEST(TextFolder, BytesThatAreNotUtf8StayAndWhatFollowsIsFolded) {
    EXPECT_EQ(TextFolder::FoldWhole("\xFF\xC3(\xE4\xB8 ＳＥＣＲＥＴ \x80"),
              "\xFF\xC3(\xE4\xB8 secret \x80");
    // An unfinished sequence at the end of a piece is completed by the next one.
    TextFolder folder;
    std::string out;
    folder.Fold("A\xEF\xBC", out);
    folder.Fold("\xA1", out);  // U+FF21, full-width A
    folder.Finish(out);
    EXPECT_EQ(out, "aa");
}

TEST(TextFolder, ALongRunOfCombiningMarksIsNotHeldBackWhole) {
    std::string marks;
    for (int i = 0; i < 5000; ++i) marks += "\u0301";
    TextFolder folder;
    std::string out;
    folder.Fold("e" + marks, out);
    EXPECT_GE(out.size(), marks.size() - TextFolder::kMaxHeld - 4);
    folder.Finish(out);
    EXPECT_EQ(out.size(), TextFolder::FoldWhole("e" + marks).size());
}

}  // namespace
}  // namespace dlp::doctotext
