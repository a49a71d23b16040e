// The readers against catdoc's tools on the LibreOffice fixtures: the same
// words in the same order, whatever the layout.
#include <gtest/gtest.h>

#include "common/Bytes.hpp"
#include "common/FileIO.hpp"
#include "doc-parse/PptReader.hpp"
#include "doc-parse/WordReader.hpp"
#include "support/PeerTools.hpp"
#include "xls/WorkBook.hpp"

namespace dlp {
namespace {

using testing::HaveTool;
using testing::RunCommand;
using testing::Words;

// The directory ends in a slash so that a bare file name can be appended. The tests put the joined
// path between single quotes in a shell command, which holds as long as the path has no single
// quote of its own.
const std::string kOffice = DLP_FIXTURES_DIR "/office/";

TEST(PeerComparison, WordDocumentsAgreeWithCatdoc) {
    if (!HaveTool("catdoc")) GTEST_SKIP() << "catdoc is not installed";
    for (const char* name : {"report.doc", "unicode.doc"}) {
        auto ours = docparse::ProcessFile(kOffice + name);
        ASSERT_TRUE(ours) << name << ": " << ours.error().message;
        std::string peer = RunCommand("catdoc -d utf-8 '" + kOffice + name + "'");
        auto want = Words(peer);
        // More than 100 words are required of catdoc first, so that a failed run with no output
        // cannot match an equally empty result from the reader.
        ASSERT_GT(want.size(), 100u) << name;
        EXPECT_EQ(Words(*ours), want) << name;
    }
}

TEST(PeerComparison, WorkbookAgreesWithXls2csv) {
    if (!HaveTool("xls2csv")) GTEST_SKIP() << "xls2csv is not installed";
    auto wb = xls::Open(kOffice + "cells.xls", "utf-8");
    ASSERT_TRUE(wb) << wb.error().message;
    std::string ours;
    // Each cell gets its own line, since otherwise the last word of one cell and the first of the
    // next would be compared as one.
    for (const auto& row : (*wb)->ReadAllCells(999999))
        for (const auto& cell : row) ours += cell + "\n";
    std::string peer = RunCommand("xls2csv -d utf-8 '" + kOffice + "cells.xls'");
    // Numbers are left out: a cell with a user-defined format prints as a date here.
    auto want = Words(peer, true);
    ASSERT_GE(want.size(), 9u);
    EXPECT_EQ(Words(ours, true), want);
}

TEST(PeerComparison, PresentationAgreesWithCatppt) {
    if (!HaveTool("catppt")) GTEST_SKIP() << "catppt is not installed";
    auto bytes = ReadRegularFile(kOffice + "slides.ppt");
    ASSERT_TRUE(bytes);
    auto ours = docparse::extractPptText(AsBytes(*bytes));
    ASSERT_TRUE(ours) << ours.error().message;
    std::string peer = RunCommand("catppt -d utf-8 '" + kOffice + "slides.ppt'");
    auto want = Words(peer);
    // Without any words from catppt there is nothing to compare with, so the test skips rather
    // than fail a reader that did find text.
    if (want.empty()) GTEST_SKIP() << "catppt prints no text for this LibreOffice presentation";
    EXPECT_EQ(Words(*ours), want);
}

}  // namespace
}  // namespace dlp
