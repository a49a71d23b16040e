// DocExcel, DocOleStorage and DocPpt: the binary Office readers behind the
// extractor interface, their messages and their callback forms.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocExcel.hpp"
#include "doctotext/docextractor/DocOleStorage.hpp"
#include "doctotext/docextractor/DocPpt.hpp"
#include "doctotext/docextractor/TextExtractorFactory.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"
#include "xls/BiffBuilder.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;

// Returns the bytes of a fixture unchanged, hence binary mode. A file that cannot be opened gives
// an empty string, and the checks on the text then fail.
std::string Office(const char* name) {
    std::ifstream in(std::string(DLP_FIXTURES_DIR) + "/office/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    TextResult file, buffer;
    // Messages of both forms, the file form's first.
    std::string printed;
};

// Runs the file form and then the buffer form under one capture. With an empty path the content is
// written to a scratch file; a given path is used as it stands, so the file form can fail to open
// while the buffer form still reads the content. The scratch directory object lives until the
// function returns, after both reads.
Outcome RunBoth(const TextExtractor& x, std::string_view content, std::string path = "") {
    ScratchDir dir;
    if (path.empty()) path = dir.File("doc", content);
    SetDebug(true);
    std::optional<ConsoleCapture> console(std::in_place);
    Outcome r;
    r.file = x.GetTextFromFile(path, static_cast<int64_t>(content.size()), "m", 1);
    r.buffer = x.GetTextFromBuffer("n", content, static_cast<int64_t>(content.size()), "m", 1);
    r.printed = testing::StopCapture(console);
    SetDebug(false);
    return r;
}

TEST(OfficeBinaryExtractors, FactoryRoutesTheBinaryOfficeTypes) {
    // The pointer form of dynamic_cast gives null for another type, where the reference form would
    // throw.
    EXPECT_NE(dynamic_cast<const DocExcel*>(&TextExtractorFactory(mime::kExcel)), nullptr);
    EXPECT_NE(dynamic_cast<const DocOleStorage*>(&TextExtractorFactory(mime::kOleStorage)),
              nullptr);
    EXPECT_NE(dynamic_cast<const DocPpt*>(&TextExtractorFactory(mime::kPowerPoint)), nullptr);
}

TEST(OfficeBinaryExtractors, TextOfLibreOfficeDocuments) {
    struct Case {
        const TextExtractor& x;
        const char* fixture;
        const char* label;
        // A piece of the text, not all of it. The cells of the workbook stand in it without any
        // separator.
        std::string_view expectIn;
    };
    const DocExcel excel;
    const DocOleStorage ole;
    const DocPpt ppt;
    const Case cases[] = {
        {excel, "cells.xls", "xls", "NameCityAmountAliceBerlin"},
        {ole, "unicode.doc", "ole", "机密预算 café"},
        {ppt, "slides.ppt", "ppt", "Secret launch planBudget review meetingSecond slide"},
    };
    for (const auto& c : cases) {
        Outcome r = RunBoth(c.x, Office(c.fixture));
        EXPECT_NE(r.file.text.find(c.expectIn), std::string::npos) << c.fixture;
        EXPECT_EQ(r.file.text, r.buffer.text) << c.fixture;
        EXPECT_FALSE(r.file.elapsed.empty());
        EXPECT_FALSE(r.buffer.elapsed.empty());
        std::string label = c.label;
        // Exactly the two announcements: a successful extraction prints nothing else.
        EXPECT_EQ(r.printed, "提取文本: 正在解析" + label + "(file)文档...\n提取文本: 正在解析" +
                                 label + "(buffer)文档...\n")
            << c.fixture;
    }
}

TEST(OfficeBinaryExtractors, WorkbookRowsAndSheetsJoinWithoutSeparators) {
    using namespace dlp::xls::testing;
    BiffBuilder b;
    // The string table holds a, b and c at indexes 0 to 2. The cells refer to it as row, column,
    // index: the first sheet reads a and b in row 0 and c in row 1, the second reads index 1,
    // which is b again. That gives abcb.
    Bytes sst = Cat({U32(3), U32(3)});
    for (const char* s : {"a", "b", "c"}) sst = Cat({sst, U16s({1}), Str8(s)});
    b.afterSheets = Record(0x00FC, sst);
    b.AddSheet(Cat({LabelSst(0, 0, 0), LabelSst(0, 1, 1), LabelSst(1, 0, 2)}));
    b.AddSheet(LabelSst(0, 0, 1));
    auto file = WorkbookFile(b.Build());
    Outcome r = RunBoth(DocExcel(), std::string(file.begin(), file.end()));
    // Then the sheets' names, on lines of their own.
    EXPECT_EQ(r.file.text, "abcb\nSheet0\nSheet1\n");
    EXPECT_EQ(r.buffer.text, r.file.text);
}

TEST(OfficeBinaryExtractors, FailuresPrintTheirMessageAndGiveEmptyResults) {
    struct Case {
        const TextExtractor& x;
        std::string content;
        std::string path;  // empty: a file holding the content
        std::string printedAfterAnnouncements;
    };
    const DocExcel excel;
    const DocOleStorage ole;
    const DocPpt ppt;
    const std::string junk(600, 'x');
    // Each case expects the message of the file form and then that of the buffer form. In the last
    // two only the file form names the missing path; the buffer form gets the 600 bytes of junk
    // and reports their format.
    const Case cases[] = {
        {excel, junk, "",
         "Error opening xls file: not an excel file\n"
         "Error creating xls reader: not an excel file\n"},
        {ole, junk, "",
         "Error reading ole file: 非OLE格式文件\nError reading ole file: 非OLE格式文件\n"},
        {ppt, junk, "",
         "Error reading ppt file: 非OLE格式文件\nError reading ppt file: 非OLE格式文件\n"},
        {ppt, junk, "/nonexistent/a.ppt",
         "Error opening ppt file: open /nonexistent/a.ppt: no such file or directory\n"
         "Error reading ppt file: 非OLE格式文件\n"},
        {ole, junk, "/nonexistent/a.doc",
         "Error reading ole file: open /nonexistent/a.doc: no such file or directory\n"
         "Error reading ole file: 非OLE格式文件\n"},
    };
    for (const auto& c : cases) {
        Outcome r = RunBoth(c.x, c.content, c.path);
        EXPECT_TRUE(r.file.text.empty() && r.file.elapsed.empty());
        EXPECT_TRUE(r.buffer.text.empty() && r.buffer.elapsed.empty());
        // Drop the two announcement lines.
        std::string printed = r.printed;
        for (int i = 0; i < 2; ++i) {
            auto at = printed.find("提取文本: 正在解析");
            ASSERT_NE(at, std::string::npos);
            // Erases from the announcement up to and including its line feed, hence the + 1. The
            // check before it matters, since erasing at npos would throw.
            printed.erase(at, printed.find('\n', at) - at + 1);
        }
        EXPECT_EQ(printed, c.printedAfterAnnouncements);
    }
}

TEST(OfficeBinaryExtractors, CallbackFormsHandTheWholeTextOverOnce) {
    struct Call {
        std::string name, mime, text;
        int64_t size, length;
        void* context;
    };
    std::vector<Call> calls;
    OnTextDetectHandler handler = [&](std::string_view name, int64_t size, std::string_view mime,
                                      std::string_view text, int64_t length, void* ctx) {
        // The views are copied into strings because they are read after the call, when what they
        // point to may be gone.
        calls.push_back(
            {std::string(name), std::string(mime), std::string(text), size, length, ctx});
        // The status must come back to the caller, while the error must leave the text in the
        // result.
        return HandlerResult{7, Error("ignored")};
    };
    const DocPpt ppt;
    const std::string slides = Office("slides.ppt");
    ScratchDir dir;
    const std::string path = dir.File("s.ppt", slides);
    int ctx = 0;
    // 42 and 43 are arbitrary sizes that must pass through as given; the file form hands over its
    // path as the name, the buffer form the name it got.
    auto viaFile = ppt.GetTextFromFileWithCallback(path, 42, mime::kPowerPoint, 1, handler, &ctx);
    auto viaBuffer = ppt.GetTextFromBufferWithCallback("member.ppt", slides, 43, mime::kPowerPoint,
                                                       2, handler, &ctx);
    auto failed = DocExcel().GetTextFromBufferWithCallback("bad.xls", "junk", 4, mime::kExcel, 1,
                                                           handler, nullptr);
    auto noHandler =
        DocOleStorage().GetTextFromBufferWithCallback("x", "junk", 4, "m", 1, nullptr, nullptr);

    // Four extractions make three calls, as the one without a handler has nothing to call. The
    // entries are indexed below, so the test stops here if one is missing.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(viaFile.status, 7);
    // Unlike the callback forms of the text types, this one returns the text as well as handing it
    // over.
    EXPECT_EQ(viaFile.text,
              "****Secret launch planBudget review meetingSecond slide keyword zebra");
    EXPECT_FALSE(viaFile.elapsed.empty());
    EXPECT_EQ(calls[0].name, path);
    EXPECT_EQ(calls[0].size, 42);
    EXPECT_EQ(calls[0].mime, mime::kPowerPoint);
    EXPECT_EQ(calls[0].text, viaFile.text);
    EXPECT_EQ(calls[0].length, static_cast<int64_t>(viaFile.text.size()));
    EXPECT_EQ(calls[0].context, &ctx);
    EXPECT_EQ(viaBuffer.text, viaFile.text);
    EXPECT_EQ(calls[1].name, "member.ppt");
    EXPECT_EQ(calls[1].size, 43);
    // A failed extraction still reaches the handler, with empty text.
    EXPECT_EQ(failed.status, 7);
    EXPECT_TRUE(failed.text.empty() && failed.elapsed.empty());
    EXPECT_EQ(calls[2].text, "");
    EXPECT_EQ(calls[2].length, 0);
    EXPECT_EQ(noHandler.status, 0);
}

}  // namespace
}  // namespace dlp::doctotext
