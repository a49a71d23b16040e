#include "doctotext/DocToText.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"
#include "support/DebugCapture.hpp"
#include "support/Fixture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::Fixture;

TEST(FrontDoor, InitReadsDebugEveryTime) {
    setenv("DEBUG", " Yes ", 1);
    EXPECT_FALSE(Init());
    EXPECT_TRUE(IsDebug());
    unsetenv("DEBUG");
    EXPECT_FALSE(Init());
    EXPECT_FALSE(IsDebug());
    Destroy();
}

TEST(FrontDoor, RoutesByIdentifiedContent) {
    ScratchDir dir;
    const struct {
        const char* what;
        std::string path;
        const char* text;
        bool elapsed;
    } cases[] = {
        {"utf-8 text", dir.File("a.bin", "机密 text\n"), "机密 text\n", true},
        {"html", dir.File("a", "<html><p>a</p>\n<p>b</p>"), "a  b", true},
        {"xml", dir.File("b", "<?xml version=\"1.0\"?><a>x<b> y </b></a>"), "x y ", true},
        {"json", dir.File("c", "{\"k\": \"v\", \"n\": [1, \"w\"]}"), "v w ", true},
        {"gb18030 text", dir.File("d", "\xBB\xFA\xC3\xDC\n"), "", false},
        {"zip", Fixture("sample.zip"), "机密项目计划\nconfidential plan line two\n", true},
        {"png (recognised asynchronously)", Fixture("tiny.png"), "", false},
        {"docx", Fixture("sample.docx"), "机密项目计划\nconfidential plan line two\n", true},
        {"pptx", Fixture("slides.pptx"), "机密 slide text", true},
        {"xlsx", Fixture("sheet.xlsx"), "namevalueæœºå¯†1plan2", true},
        {"pdf", Fixture("sample.pdf"), "机密项目计划\nconfidential plan line two\n\n\f", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TextResult r = ExtractTextFromFile(c.path, 0);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(!r.elapsed.empty(), c.elapsed);
    }
    // The image's recognition ends within this test: its report would otherwise land
    // in whatever a later test captures.
    EXPECT_TRUE(ocr::OcrService::Instance().Counter().WaitZero(std::chrono::minutes(2)));
}

TEST(FrontDoor, WordCompoundFilesAreRead) {
    // The sniffer names them "application/msword"; they go to the compound-file reader.
    const std::string doc = std::string(DLP_FIXTURES_DIR) + "/office/report.doc";
    const TextResult r = ExtractTextFromFile(doc, 0);
    EXPECT_TRUE(r.text.starts_with("Paragraph 0: the confidential quarterly budget")) << r.text;
    EXPECT_FALSE(r.elapsed.empty());
}

TEST(FrontDoor, MissingFileIsUnknown) {
    ScratchDir dir;
    const std::string missing = dir.path() + "/nothing";
    SetDebug(true);
    std::optional<ConsoleCapture> console(std::in_place);
    const TextResult r = ExtractTextFromFile(missing, 0);
    const std::string printed = testing::StopCapture(console);
    SetDebug(false);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.elapsed, "");
    EXPECT_EQ(printed, missing + " 未知文档忽略\n");
}

TEST(FrontDoor, PiecesMatchTheWholeText) {
    ScratchDir dir;
    std::string big;
    while (big.size() < 2500000) big += "line with 机密 words\n";
    const std::string html = "<p>a</p><p>b</p>";
    for (const std::string& content : {big, html, std::string()}) {
        const std::string path = dir.File("f", content);
        std::string joined;
        size_t pieces = 0;
        const StreamedExtraction s = ExtractTextFromFileInPieces(path, 0, [&](std::string_view p) {
            joined.append(p);
            ++pieces;
            return true;
        });
        EXPECT_EQ(joined, ExtractTextFromFile(path, 0).text);
        EXPECT_FALSE(s.stopped);
        EXPECT_FALSE(s.elapsed.empty());
    }
    // Stopping after the first piece of a large text reads no further.
    const std::string path = dir.File("big", big);
    size_t pieces = 0;
    const StreamedExtraction s = ExtractTextFromFileInPieces(path, 0, [&](std::string_view) {
        ++pieces;
        return false;
    });
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(pieces, 1u);
    EXPECT_EQ(s.mimeType, "text/plain; charset=utf-8");
}

}  // namespace
}  // namespace dlp::doctotext
