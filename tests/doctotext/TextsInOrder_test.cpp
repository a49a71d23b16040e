#include "doctotext/TextsInOrder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "doctotext/DocToText.hpp"
#include "support/Fixture.hpp"
#include "support/PdfMaker.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::Fixture;

// A PDF of `pages` pages, each naming its number: long enough to be read by several
// page workers, and slower than the small files after it.
std::string LongPdf(int pages) {
    std::vector<testing::PdfPage> content;
    for (int p = 1; p <= pages; ++p)
        content.push_back(testing::TextPage("page " + std::to_string(p)));
    return testing::PdfOfPages(content);
}

struct Handed {
    size_t index;
    std::string text;
};

std::vector<Handed> HandedOver(const std::vector<std::string>& paths, size_t inFlight,
                               size_t stopAfter = SIZE_MAX) {
    std::vector<Handed> handed;
    ExtractTextsInOrder(
        paths,
        [&](size_t index, TextResult&& r) {
            handed.push_back({index, std::move(r.text)});
            return handed.size() < stopAfter;
        },
        inFlight);
    return handed;
}

TEST(TextsInOrder, HandsEachFilesTextOverInListOrder) {
    ScratchDir dir;
    const std::string pdf = dir.File("long.pdf", LongPdf(120));
    // The slow file first, and again later: the quick ones after it finish first.
    const std::vector<std::string> paths = {
        pdf,
        dir.File("a.txt", "first text\n"),
        Fixture("sample.docx"),
        dir.path() + "/missing.txt",
        Fixture("sample.zip"),
        dir.File("empty.txt", ""),
        pdf,
        Fixture("sample.pdf"),
        dir.File("b.html", "<p>last</p>"),
    };
    std::vector<std::string> alone;
    for (const auto& p : paths) alone.push_back(ExtractTextFromFile(p, 0).text);
    ASSERT_NE(alone[0].find("page 120"), std::string::npos);
    for (size_t inFlight : {1, 2, 3, 4, 16}) {
        SCOPED_TRACE(inFlight);
        const std::vector<Handed> handed = HandedOver(paths, inFlight);
        ASSERT_EQ(handed.size(), paths.size());
        for (size_t i = 0; i < handed.size(); ++i) {
            EXPECT_EQ(handed[i].index, i);
            EXPECT_EQ(handed[i].text, alone[i]) << paths[i];
        }
    }
}

TEST(TextsInOrder, AHandlerThatSaysStopGetsNothingMore) {
    ScratchDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i)
        paths.push_back(dir.File(std::to_string(i) + ".txt", "file " + std::to_string(i) + "\n"));
    for (size_t inFlight : {1, 2, 4}) {
        SCOPED_TRACE(inFlight);
        const std::vector<Handed> handed = HandedOver(paths, inFlight, 3);
        ASSERT_EQ(handed.size(), 3u);
        EXPECT_EQ(handed[2].text, "file 2\n");
    }
}

TEST(TextsInOrder, AFileBeyondTheWindowIsNotReadBeforeItsTurnNears) {
    // With two in flight, file 3 starts only once file 1 is handed over, which is after
    // the handler of file 0 returned: what that handler writes into file 3 is what
    // file 3 gives. A run that read every file at once would give the old text.
    ScratchDir dir;
    const std::vector<std::string> paths = {dir.File("0.txt", "zero\n"), dir.File("1.txt", "one\n"),
                                            dir.File("2.txt", "two\n"), dir.File("3.txt", "old\n")};
    std::vector<std::string> texts;
    ExtractTextsInOrder(
        paths,
        [&](size_t index, TextResult&& r) {
            if (index == 0) std::ofstream(paths[3], std::ios::trunc) << "new\n";
            texts.push_back(std::move(r.text));
            return true;
        },
        2);
    EXPECT_EQ(texts, (std::vector<std::string>{"zero\n", "one\n", "two\n", "new\n"}));
}

TEST(TextsInOrder, NoFilesNoCalls) {
    EXPECT_TRUE(HandedOver({}, 0).empty());
    EXPECT_TRUE(HandedOver({}, 4).empty());
}

}  // namespace
}  // namespace dlp::doctotext
