/*
 * Runs files through the path-based extraction entries and compares the text, MIME type and unread
 * reasons with fixed expectations or with one another. Inputs are fixtures or bytes written to a
 * scratch directory, then read whole by ExtractTextFromFile or piece by piece through a handler
 * whose return value says whether to go on. Two things outlive a single test: the debug switch,
 * which the tests that turn it on turn off again, and the shared recognition service, which has to
 * drain before the test that gave it an image ends.
 */
#include "doctotext/DocToText.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/Fixture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::Fixture;

// Gives the bytes rather than the path, so that a case can put other bytes before them, save them
// under another extension or pack them into an archive. A file that can't be opened gives an empty
// string.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(Fixture(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FrontDoor, InitReadsDebugEveryTime) {
    // The spaces and the capital letter are part of the test: the value must still count as yes.
    // The last argument makes setenv replace a value already in the environment.
    setenv("DEBUG", " Yes ", 1);
    EXPECT_TRUE(Init());
    EXPECT_TRUE(IsDebug());
    unsetenv("DEBUG");
    // No Destroy comes between the two calls, so a value remembered from the first Init would
    // leave debugging on and fail the next check.
    EXPECT_TRUE(Init());
    EXPECT_FALSE(IsDebug());
    Destroy();
}

TEST(FrontDoor, RoutesByIdentifiedContent) {
    ScratchDir dir;
    const struct {
        const char* what;
        std::string path;
        const char* text;
        // Whether an elapsed time is expected. It is false for the image alone, whose entry
        // returns with no text and no time while recognition goes on elsewhere.
        bool elapsed;
    } cases[] = {
        {"utf-8 text", dir.File("a.bin", "机密 text\n"), "机密 text\n", true},
        {"html", dir.File("a", "<html><p>a</p>\n<p>b</p>"), "a  b", true},
        {"xml", dir.File("b", "<?xml version=\"1.0\"?><a>x<b> y </b></a>"), "x y ", true},
        {"json", dir.File("c", "{\"k\": \"v\", \"n\": [1, \"w\"]}"), "v w ", true},
        {"gb18030 text", dir.File("d", "\xBB\xFA\xC3\xDC\n"), "机密\n", true},
        {"zip", Fixture("sample.zip"), "机密项目计划\nconfidential plan line two\n", true},
        {"png (recognised asynchronously)", Fixture("tiny.png"), "", false},
        {"docx", Fixture("sample.docx"), "机密项目计划\nconfidential plan line two\n", true},
        {"pptx", Fixture("slides.pptx"), "机密 slide text", true},
        {"xlsx", Fixture("sheet.xlsx"), "namevalueæœºå¯†1plan2\nsheet\n", true},
        {"pdf", Fixture("sample.pdf"), "机密项目计划\nconfidential plan line two\n\n\f", true},
        {"pdf after a gateway's lines",
         dir.File("p", "X-Scanned: clean\r\n\r\n" + ReadFixture("sample.pdf")),
         "机密项目计划\nconfidential plan line two\n\n\f", true},
        {"text that mentions a pdf header", dir.File("q", "the file starts with %PDF-1.7 and\n"),
         "the file starts with %PDF-1.7 and\n", true},
        {"rtf", Fixture("sample.rtf"), "机密项目计划\nconfidential plan line two\n", true},
        {"rtf saved as .doc", dir.File("report.doc", ReadFixture("sample.rtf")),
         "机密项目计划\nconfidential plan line two\n", true},
        {"rtf in a zip",
         dir.File("r.zip", testing::MakeArchive(testing::Writer::Zip,
                                                {{"r.doc", ReadFixture("sample.rtf")}})),
         "机密项目计划\nconfidential plan line two\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The size passed is 0 although the files are not empty, and the full text is still
        // expected, so this argument must not limit what is read.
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
    // Only the beginning is compared, and the whole text is printed if it differs.
    EXPECT_TRUE(r.text.starts_with("Paragraph 0: the confidential quarterly budget")) << r.text;
    EXPECT_FALSE(r.elapsed.empty());
}

TEST(FrontDoor, MissingFileIsUnknown) {
    ScratchDir dir;
    const std::string missing = dir.path() + "/nothing";
    SetDebug(true);
    // Held in an optional so that the capture can be ended before the scope does. It starts after
    // debugging is switched on and stops before it is switched off, so it covers just the
    // extraction.
    std::optional<ConsoleCapture> console(std::in_place);
    const TextResult r = ExtractTextFromFile(missing, 0);
    const std::string printed = testing::StopCapture(console);
    SetDebug(false);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.elapsed, "");
    // The entire captured output is compared, so any further debug line would fail the test as
    // well.
    EXPECT_EQ(printed, missing + " 未知文档忽略\n");
}

TEST(FrontDoor, PiecesMatchTheWholeText) {
    ScratchDir dir;
    std::string big;
    while (big.size() < 2500000) big += "line with 机密 words\n";
    const std::string html = "<p>a</p><p>b</p>";
    // A text of 2,500,008 bytes (108,696 lines of 23), a page whose tags have to be removed, and
    // an empty file, for which both entries must give nothing and still report an elapsed time.
    for (const std::string& content : {big, html, std::string()}) {
        const std::string path = dir.File("f", content);
        std::string joined;
        size_t pieces = 0;
        const StreamedExtraction s =
            ExtractTextFromFileInPieces(path, 0, [&](std::string_view p, std::string_view) {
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
    const StreamedExtraction s =
        ExtractTextFromFileInPieces(path, 0, [&](std::string_view, std::string_view) {
            // The handler refuses the first piece. A count of exactly 1 afterwards shows that it
            // was not called again, although over 2 MB of text was there to deliver.
            ++pieces;
            return false;
        });
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(pieces, 1u);
    // The type is reported even for an extraction that the handler stopped.
    EXPECT_EQ(s.mimeType, "text/plain; charset=utf-8");
}

// A deadline already past, or the answer no longer wanted: nothing further is read.
// Only the deadline makes the file "not read whole".
TEST(FrontDoor, DeadlineAndCancellationStopTheExtraction) {
    ScratchDir dir;
    std::vector<testing::Member> members;
    for (int i = 0; i < 50; ++i) members.push_back({"m" + std::to_string(i) + ".txt", "text\n"});
    const std::string zip =
        dir.File("many.zip", testing::MakeArchive(testing::Writer::Zip, members));
    const std::string text = dir.File("big.txt", std::string(3 << 20, 'x'));
    // An archive of many small members and a single text of 3,145,728 bytes: the stop has to work
    // both for a container and within one long file.
    for (const std::string& path : {zip, text}) {
        SCOPED_TRACE(path);
        // Shared by both extractions and never reset: it must still be 0 after the second, so
        // neither may deliver anything.
        size_t pieces = 0;
        const TextPieceHandler count = [&](std::string_view, std::string_view) {
            ++pieces;
            return true;
        };
        ExtractionOptions late;
        // The steady clock never runs backwards, so this moment has been reached by the time the
        // extraction looks at it.
        late.deadline = std::chrono::steady_clock::now();
        const StreamedExtraction timedOut = ExtractTextFromFileInPieces(path, 0, count, late);
        EXPECT_EQ(pieces, 0u);
        ASSERT_EQ(timedOut.unread.size(), 1u);
        EXPECT_EQ(timedOut.unread[0].reason, Unread::TimedOut);

        const std::atomic<bool> cancelled{true};
        ExtractionOptions unwanted;
        // The options hold only a pointer, so the flag has to outlive the call.
        unwanted.cancelled = &cancelled;
        const StreamedExtraction stopped = ExtractTextFromFileInPieces(path, 0, count, unwanted);
        EXPECT_EQ(pieces, 0u);
        // Cancelling adds no unread part, so Complete() is true although nothing was delivered. A
        // caller that cancels can't take it as proof that the text was read.
        EXPECT_TRUE(stopped.Complete());
    }
}

// UTF-8 text written in another character set, as an editor saves it.
std::string Encoded(std::string_view utf8, const char* charset) {
    // iconv_open takes the target character set first and the source second. The names UTF-16LE
    // and UTF-16BE write no byte-order mark, which is why the cases that need one put it in front
    // themselves.
    iconv_t cd = ::iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    std::string out(utf8.size() * 4 + 16, '\0');
    // iconv takes a pointer to non-const input, though it only reads the bytes; it advances the
    // pointer, not the text.
    char* in = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char* o = out.data();
    size_t room = out.size();
    // A character that the target set lacks makes iconv return -1, so an impossible sample fails
    // here and not as a puzzling mismatch later.
    EXPECT_NE(::iconv(cd, &in, &left, &o, &room), static_cast<size_t>(-1)) << charset;
    ::iconv_close(cd);
    // room is what iconv left unused. For 机密 in UTF-16LE the buffer has 6 * 4 + 16 = 40 bytes, 4
    // are written and 36 remain, so the result is cut to 4.
    out.resize(out.size() - room);
    return out;
}

// Joins the pieces without regard to their source, so an archive with one member gives the same
// string as that member read alone.
std::string Pieces(const std::string& path) {
    std::string joined;
    ExtractTextFromFileInPieces(path, 0, [&](std::string_view p, std::string_view) {
        joined.append(p);
        return true;
    });
    return joined;
}

// What Windows editors write by default (GBK, "Unicode"), Big5 and UTF-16 without a
// byte-order mark are read as UTF-8, whole, in pieces and as archive members; a stray
// byte in UTF-8 text costs that byte only.
TEST(FrontDoor, TextInOtherCharacterSetsIsReadAsUtf8) {
    ScratchDir dir;
    const std::string chinese = "这份文件是机密的，请勿外传。项目计划书第二版。\n";
    const std::string traditional =
        "這份文件是機密的，請勿外傳。專案計畫書第二版，僅供內部參考使用。\n";
    const std::string latin = "The secret plan, second edition.\n";
    const struct {
        const char* what;
        // What is written to disk; the next field is the UTF-8 expected back. For the stray byte
        // that is EF BF BD, the replacement character U+FFFD, with the characters on both sides
        // intact.
        std::string bytes;
        std::string text;
    } cases[] = {
        {"gbk", Encoded(chinese, "GBK"), chinese},
        {"gb18030", Encoded(chinese + "€\n", "GB18030"), chinese + "€\n"},
        {"utf-16le with a bom", "\xFF\xFE" + Encoded(chinese, "UTF-16LE"), chinese},
        {"utf-16be with a bom", "\xFE\xFF" + Encoded(chinese, "UTF-16BE"), chinese},
        {"utf-16le without a bom", Encoded(latin + "机密\n", "UTF-16LE"), latin + "机密\n"},
        {"big5", Encoded(traditional + traditional, "BIG5"), traditional + traditional},
        {"utf-8 with a stray byte", "机密\xFF文件\n", "机密\xEF\xBF\xBD文件\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("t", c.bytes);
        EXPECT_EQ(ExtractTextFromFile(path, 0).text, c.text);
        // The check's pieces: the same text (the stray byte is passed as it is).
        if (std::string_view(c.what) != "utf-8 with a stray byte") {
            EXPECT_EQ(Pieces(path), c.text);
        }
        // A member of a tar archive.
        const std::string tar = dir.File(
            "t.tar", testing::MakeArchive(testing::Writer::Ustar, {{"member.txt", c.bytes}}));
        // Looks for the text within the result, so whatever the archive reader puts around a
        // member does not matter.
        EXPECT_NE(ExtractTextFromFile(tar, 0).text.find(c.text), std::string::npos);
    }
    // A page saved by Chinese Word declares gb2312 and holds GBK (镕 is not in GB 2312).
    const std::string page = Encoded(
        "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">"
        "</head><body><p>朱镕基的机密文件</p></body></html>",
        "GBK");
    EXPECT_EQ(ExtractTextFromFile(dir.File("page.htm", page), 0).text, "朱镕基的机密文件");
    // In ISO-8859-1 the é is the single byte E9, which is not valid UTF-8 before a space, so the
    // word comes out right only if the declared character set is used.
    const std::string latinPage = Encoded(
        "<html><head><meta charset=\"iso-8859-1\"></head><body><p>café secret</p></body></html>",
        "ISO-8859-1");
    EXPECT_EQ(ExtractTextFromFile(dir.File("latin.htm", latinPage), 0).text, "café secret");
    // XML declared in GB 2312, Latin-1 or US-ASCII.
    const struct {
        // Used twice, in the XML declaration and as the target of the conversion, so that the
        // declaration and the bytes agree.
        const char* encoding;
        std::string text;
    } xmlCases[] = {{"GB2312", "机密文件"}, {"ISO-8859-1", "café secret"}, {"US-ASCII", "secret"}};
    for (const auto& c : xmlCases) {
        SCOPED_TRACE(c.encoding);
        const std::string xml = Encoded(std::string("<?xml version=\"1.0\" encoding=\"") +
                                            c.encoding + "\"?><doc><p>" + c.text + "</p></doc>",
                                        c.encoding);
        EXPECT_EQ(ExtractTextFromFile(dir.File("doc.xml", xml), 0).text, c.text);
    }
    // Past the sniff window and the 1 MiB pieces: a long GBK text streams, each
    // character whole across the pieces' ends.
    std::string longText;
    while (longText.size() < 2500000) longText += "第一行的普通文字，" + chinese;
    // Each round adds 97 bytes of UTF-8, or 65 of GBK, so the GBK form has 1,675,321 bytes with
    // this last line. Offset 1,048,576 lies 61 bytes into a line whose first 64 bytes are two-byte
    // characters, so a cut there splits one.
    longText += "末尾的机密\n";
    const std::string gbk = Encoded(longText, "GBK");
    const std::string path = dir.File("long.txt", gbk);
    EXPECT_EQ(Pieces(path), longText);
    const std::string tar =
        dir.File("long.tar", testing::MakeArchive(testing::Writer::Pax, {{"长文件.txt", gbk}}));
    // Equality, not a search: neither the member's name, which is itself not ASCII, nor anything
    // else may be mixed into the pieces.
    EXPECT_EQ(Pieces(tar), longText);
}

}  // namespace
}  // namespace dlp::doctotext
