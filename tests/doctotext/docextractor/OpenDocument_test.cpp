// OpenDocument spreadsheets and presentations read as documents: in a package, as
// a template, flat, nested in an archive, and on the handler walk.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "doctotext/DocToText.hpp"
#include "doctotext/compressextractor/ArchiveExtractors.hpp"
#include "doctotext/docextractor/odf/OdfBodyText.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::MakeArchive;
using testing::Writer;

std::string Office(const std::string& name) {
    return std::string(DLP_FIXTURES_DIR) + "/office/" + name;
}

// Nothing checks that the file opened: a missing fixture reads as an empty string and shows up
// later as a failed text search.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tabs separate cells and newlines end rows. An empty column still takes its tab, so 机密计划 and 1200
// are two tabs apart. The packaged and the flat form of the book have to give this same text.
const std::string kBook =
    "预算\n项目\t金额\n机密计划\t\t1200\nreview before release\nfirst line\nsecond line\n"
    "Hidden notes\nsecret second sheet\n";
// Speaker notes follow their own slide here, before the second slide's text; the .pptx reader puts
// them after the last slide instead.
const std::string kDeck =
    "Slide 1 marker01\nsecond box 1\nspeaker notes only\nSecond slide 机密 keyword\nsecond box 2\n";

TEST(OpenDocument, SpreadsheetsAndPresentationsAsDocuments) {
    const struct {
        const char* fixture;
        const char* mime;
        const std::string& text;
    } cases[] = {
        {"book.ods", "application/vnd.oasis.opendocument.spreadsheet", kBook},
        {"book.ots", "application/vnd.oasis.opendocument.spreadsheet-template", kBook},
        {"book.fods", "text/xml; charset=utf-8", kBook},
        {"deck.odp", "application/vnd.oasis.opendocument.presentation", kDeck},
        {"deck.fodp", "text/xml; charset=utf-8", kDeck},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = Office(c.fixture);
        const std::string text = ExtractTextFromFile(path, 0).text;
        // A search rather than an equality: the expected text must appear unbroken and in order,
        // but other text may surround it.
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // A member of a ZIP, read from memory.
        const std::string zip =
            dir.File("in.zip", MakeArchive(Writer::Zip, {{c.fixture, Read(path)}}));
        EXPECT_NE(ExtractTextFromFile(zip, 0).text.find(c.text), std::string::npos);
        // The handler walk of a package.
        if (std::string_view(c.mime).starts_with("text/")) continue;
        // The flat files have left the loop by now, as they are no ZIP packages. The pieces are
        // joined before the search because a piece may end in the middle of the expected text.
        std::string seen;
        const OnTextDetectHandler collect = [&](std::string_view, int64_t, std::string_view,
                                                std::string_view piece, int64_t,
                                                void*) -> HandlerResult {
            seen.append(piece);
            return {};
        };
        compress::CompressZip().GetTextFromFileWithCallback(path, 0, c.mime, 1, collect, nullptr);
        EXPECT_NE(seen.find(c.text), std::string::npos) << seen;
    }
}

TEST(OpenDocument, CraftedBodies) {
    // The prefixes are bound to one-letter URIs, so these cases pass only while the parser does
    // not insist on the real OpenDocument namespaces.
    const std::string open =
        "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\" "
        "xmlns:presentation=\"p\"><office:body>";
    const std::string close = "</office:body></office:document-content>";
    // In the first case the repeated empty row gives nothing, "a" comes once despite its repeat
    // count of 3, the covered cell still gives "b", and the last empty cell adds no tab: "a\tb\n".
    // In the second, a count of 99999999 spaces is cut to 1024, so a tiny file cannot demand a
    // huge text.
    const struct {
        const char* what;
        std::string body;
        std::string text;
        bool error;
    } cases[] = {
        {"repeated and covered cells once, trailing empty cells dropped",
         "<office:spreadsheet><table:table table:name=\"S\"><table:table-row "
         "table:number-rows-repeated=\"1048000\"><table:table-cell "
         "table:number-columns-repeated=\"16384\"/></table:table-row><table:table-row>"
         "<table:table-cell table:number-columns-repeated=\"3\"><text:p>a</text:p>"
         "</table:table-cell><table:covered-table-cell><text:p>b</text:p>"
         "</table:covered-table-cell><table:table-cell/></table:table-row></table:table>"
         "</office:spreadsheet>",
         "S\na\tb\n", false},
        {"spaces bounded, tabs and line breaks",
         "<office:text><text:p>a<text:s text:c=\"99999999\"/>b<text:tab/>c<text:line-break/>d"
         "</text:p></office:text>",
         "a" + std::string(1024, ' ') + "b\tc\nd\n", false},
        {"footer on every slide",
         "<office:presentation><presentation:footer-decl presentation:name=\"f\">机密 footer"
         "</presentation:footer-decl></office:presentation>",
         "机密 footer\n", false},
        {"a broken body keeps the text before the break",
         "<office:text><text:p>kept</text:p><text:p>lost</office:text>", "kept\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        const Status parsed = odf::OdfBodyText(open + c.body + close, text);
        EXPECT_EQ(!parsed, c.error);
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        // After a parse error the text may go on past the expected start, with part of the broken
        // paragraph, so the exact comparison is kept for bodies that parse.
        if (!c.error) {
            EXPECT_EQ(text, c.text);
        }
    }
    EXPECT_FALSE(odf::IsFlatSpreadsheetOrPresentation(
        "<office:document office:mimetype=\"application/vnd.oasis.opendocument.text\">"));
    // The type has to match to its end: this one merely begins with the spreadsheet type.
    EXPECT_FALSE(odf::IsFlatSpreadsheetOrPresentation(
        "<office:document office:mimetype=\"application/vnd.oasis.opendocument.spreadsheetx\">"));
}

}  // namespace
}  // namespace dlp::doctotext
