/*
 * Checks the MIME type and extension identified for a piece of content. Tables pair an input with
 * its expected answer, and a loop feeds the rows to IdentifyFromFile, for fixtures, or to
 * IdentifyFromBuffer, for bytes written here, then compares the fields of the returned
 * Identification. Several inputs are sized against the 3,072-byte window that is looked at, so
 * that a JSON text, a number or a ZIP entry runs past it. The remaining tests build their own ZIP
 * headers, extract the text of an ID number, and ask about a file that does not exist.
 */
#include <gtest/gtest.h>

#include "doctotext/DocToText.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "support/Fixture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::Fixture;

// One fixture and what must be identified in it. Plain pointers suffice because the rows hold only
// literals; the bytes themselves stay in the fixture file.
struct FileCase {
    const char* fixture;
    const char* mime;
    // Follows the content, not the fixture's name: sample.fodt expects .xml, and sample.tar.gz
    // expects .gz, because only the outer layer counts.
    const char* ext;
};

// Files from real writers (tests/fixtures/README.md): every routed kind and the
// look-alikes that must not be taken for one.
const FileCase kFileCases[] = {
    {"sample.html", "text/html; charset=utf-8", ".html"},
    {"sample.fodt", "text/xml; charset=utf-8", ".xml"},
    {"sample.pdf", "application/pdf", ".pdf"},
    {"sample.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     ".docx"},
    {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
    {"slides.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
     ".pptx"},
    {"sheet.xls", "application/vnd.ms-excel", ".xls"},
    {"slides.ppt.head", "application/vnd.ms-powerpoint", ".ppt"},
    {"sample.doc", "application/msword", ".doc"},
    {"tiny.png", "image/png", ".png"},
    {"tiny-animated.png", "image/vnd.mozilla.apng", ".png"},
    {"tiny.gif", "image/gif", ".gif"},
    {"tiny.jpg", "image/jpeg", ".jpg"},
    {"tiny.bmp.head", "image/bmp", ".bmp"},
    {"tiny.tiff.head", "image/tiff", ".tiff"},
    {"sample.zip", "application/zip", ".zip"},
    {"sample-ustar.tar", "application/x-tar", ".tar"},
    {"sample-gnu.tar", "application/x-tar", ".tar"},
    {"sample.tar.gz", "application/gzip", ".gz"},
    {"sample.txt.gz", "application/gzip", ".gz"},
    {"sample.7z", "application/x-7z-compressed", ".7z"},
    // look-alikes
    {"sample.odt", "application/vnd.oasis.opendocument.text", ".odt"},
    {"sheet.ods", "application/vnd.oasis.opendocument.spreadsheet", ".ods"},
    {"slides.odp", "application/vnd.oasis.opendocument.presentation", ".odp"},
    {"sample.epub", "application/epub+zip", ".epub"},
    {"sample.rtf", "text/rtf", ".rtf"},
    {"sample.txt.bz2", "application/x-bzip2", ".bz2"},
    {"sample.txt.xz", "application/x-xz", ".xz"},
    {"sample-newc.cpio", "application/x-cpio", ".cpio"},
    {"sample-odc.cpio", "application/x-cpio", ".cpio"},
    {"sample-bin.cpio", "application/x-cpio", ".cpio"},
};

// EXPECT instead of ASSERT lets the loop go on after a mismatch, so one run reports each wrong
// fixture, and the trace names it.
TEST(ContentSniffer, FilesFromRealWriters) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.fixture);
        const Identification id = IdentifyFromFile(Fixture(c.fixture));
        EXPECT_FALSE(id.error);
        EXPECT_EQ(id.mimeType, c.mime);
        EXPECT_EQ(id.extension, c.ext);
        // The time taken differs from run to run, so only its presence can be checked.
        EXPECT_FALSE(id.elapsed.empty());
    }
}

// Gives times * s.size() bytes, counted in bytes and not in characters; zero times gives an empty
// string.
std::string Repeat(std::string_view s, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out.append(s);
    return out;
}

struct BufferCase {
    const char* what;
    // A std::string because some inputs hold NUL bytes. Those rows pass an explicit length, since
    // a bare literal would end at its first NUL: "\xFF\xFEh\0i\0" would shrink from 6 bytes to 3.
    // A new row with a NUL inside needs its length too.
    std::string bytes;
    const char* mime;
    // Empty in the rows that expect application/octet-stream, where there is no extension to give.
    const char* ext;
};

TEST(ContentSniffer, ContentMadeHere) {
    // Each repeated piece is 23 bytes, so the text is 7 + 400 * 23 + 7 = 9,214 bytes. The window
    // ends 6 bytes into the 134th piece, inside a string and inside its second character, and the
    // answer must still be JSON.
    const std::string longJson = "{\"k\": [" + Repeat("\"机密文本\", 12345, ", 400) + "\"end\"]}";
    const std::string longText =
        Repeat("机密", 1023) + "机";  // 3,072 bytes: a cut is past the window
    // Many rows are neighbours that fix a limit between two answers. One stray byte leaves UTF-8
    // text as UTF-8, but "abc\xE6" becomes iso-8859-1; JSON cut by the window stays JSON, but an
    // unterminated array that fits is text. Change a row only together with its neighbour in mind.
    // The ELF literal is split after \x7F because the E would otherwise be read as another hex
    // digit.
    const BufferCase cases[] = {
        {"empty", "", "text/plain; charset=utf-8", ".txt"},
        {"ascii", "plain words\n", "text/plain; charset=utf-8", ".txt"},
        {"utf-8 with a character cut by the window", longText + "密", "text/plain; charset=utf-8",
         ".txt"},
        {"invalid utf-8 that fits the window", "abc\xE6", "text/plain; charset=iso-8859-1", ".txt"},
        {"gb18030", "\xBB\xFA\xC3\xDC\xCE\xC4\xBC\xFE plan\n", "text/plain; charset=gb18030",
         ".txt"},
        {"windows-1252", "caf\xE9 \x93quoted\x94\n", "text/plain; charset=windows-1252", ".txt"},
        {"utf-16le", std::string("\xFF\xFEh\0i\0", 6), "text/plain; charset=utf-16le", ".txt"},
        {"utf-16le without a bom", std::string("s\0e\0c\0r\0e\0t\0:\0 \0\x3A\x67\xC6\x5B", 20),
         "text/plain; charset=utf-16le", ".txt"},
        {"utf-16be without a bom", std::string("\0s\0e\0c\0r\0e\0t\0 \x67\x3A\x5B\xC6", 18),
         "text/plain; charset=utf-16be", ".txt"},
        {"utf-8 with one stray NUL", std::string("机密 report\0 text\n", 19),
         "text/plain; charset=utf-8", ".txt"},
        {"utf-8 with one stray byte", "机密 report\xFF text\n", "text/plain; charset=utf-8",
         ".txt"},
        {"ascii with one control byte", "report\x01 text\n", "text/plain; charset=utf-8", ".txt"},
        {"ascii with two NULs", std::string("re\0port\0 text\n", 15), "application/octet-stream",
         ""},
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "application/octet-stream", ""},
        {"text starting with BM", "BMW and Mercedes are cars, says the list\n",
         "text/plain; charset=utf-8", ".txt"},
        {"json object", "{\"a\": [1, true, null, \"x\"]}", "application/json", ".json"},
        {"json array after white space", "\r\n\t [\"x\"]", "application/json", ".json"},
        {"empty json object", "{}", "application/json", ".json"},
        {"json longer than the window", longJson, "application/json", ".json"},
        {"json with trailing garbage", "{\"a\": 1} x", "text/plain; charset=utf-8", ".txt"},
        {"unterminated json that fits", "{\"a\": [1, 2", "text/plain; charset=utf-8", ".txt"},
        {"json prefix of a literal", "[tru", "text/plain; charset=utf-8", ".txt"},
        {"html after white space", "\n  <!DOCTYPE html><p>x", "text/html; charset=utf-8", ".html"},
        {"html with a bom", "\xEF\xBB\xBF<html><body>x", "text/html; charset=utf-8", ".html"},
        {"html upper case", "<P>x</P>", "text/html; charset=utf-8", ".html"},
        {"html comment", "<!-- c --> text", "text/html; charset=utf-8", ".html"},
        {"html and a line end", "<html\nlang=zh><p>x", "text/html; charset=utf-8", ".html"},
        {"xhtml after comments",
         "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE html PUBLIC \"x\">\n<html "
         "xmlns=\"http://www.w3.org/1999/xhtml\"><p>&nbsp;x",
         "text/html; charset=utf-8", ".html"},
        {"xml whose root is no html", "<?xml version=\"1.0\"?><htmlish/>",
         "text/xml; charset=utf-8", ".xml"},
        {"meta first", "<meta charset=utf-8>\n<title>t</title>", "text/html; charset=utf-8",
         ".html"},
        {"not a tag pattern", "<pre>x</pre>", "text/plain; charset=utf-8", ".txt"},
        {"html in gbk by meta", "<html><meta charset=\"GBK\">\xBB\xFA\xC3\xDC",
         "text/html; charset=gbk", ".html"},
        {"xml", "<?xml version=\"1.0\"?><a>x</a>", "text/xml; charset=utf-8", ".xml"},
        {"xml declared gbk", "<?xml version=\"1.0\" encoding=\"GBK\"?><a>x</a>",
         "text/xml; charset=gbk", ".xml"},
        {"xml declared utf-8", "<?xml version='1.0' encoding='UTF-8'?><a/>",
         "text/xml; charset=utf-8", ".xml"},
        {"rar 4", std::string("Rar!\x1A\x07\x00\xCF\x90\x73\0\0", 12),
         "application/x-rar-compressed", ".rar"},
        {"rar 5", std::string("Rar!\x1A\x07\x01\x00\x33\x92", 10), "application/x-rar-compressed",
         ".rar"},
        {"zip without office parts", std::string("PK\x05\x06", 4) + std::string(18, '\0'),
         "application/zip", ".zip"},
        {"zstd", "\x28\xB5\x2F\xFD\x04\x00", "application/zstd", ".zst"},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the bytes are passed, so no file name can help the answer.
        const Identification id = IdentifyFromBuffer(c.bytes);
        EXPECT_EQ(id.mimeType, c.mime);
        EXPECT_EQ(id.extension, c.ext);
        EXPECT_FALSE(id.elapsed.empty());
    }
}

// An OOXML package whose part names follow a long "[Content_Types].xml"-less
// start: the parts are found wherever they stand in the window.
// Content that is one JSON scalar is text: only an object or an array at the top
// makes JSON, so that a number alone (an ID) is searched like any other text.
TEST(ContentSniffer, ScalarAloneIsText) {
    // The 3,072 bytes in view are all digits, so the answer has to come without seeing where the
    // number ends.
    const std::string longNumber(5000, '7');  // cut by the window inside the number
    // Every row is valid JSON by itself, white space included, so a test that merely asked whether
    // the bytes parse would wrongly expect application/json here.
    const BufferCase cases[] = {
        {"id number", "110101199003071234", "text/plain; charset=utf-8", ".txt"},
        {"number with white space", " 42 \n", "text/plain; charset=utf-8", ".txt"},
        {"negative exponent", "-1.5e-3", "text/plain; charset=utf-8", ".txt"},
        {"number longer than the window", longNumber, "text/plain; charset=utf-8", ".txt"},
        {"string", "\"机密\"", "text/plain; charset=utf-8", ".txt"},
        {"true", "true", "text/plain; charset=utf-8", ".txt"},
        {"false", "false\n", "text/plain; charset=utf-8", ".txt"},
        {"null", "null", "text/plain; charset=utf-8", ".txt"},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Identification id = IdentifyFromBuffer(c.bytes);
        EXPECT_EQ(id.mimeType, c.mime);
        EXPECT_EQ(id.extension, c.ext);
    }
    // Through the front door the number is the file's text, so a keyword equal to
    // it is found.
    ScratchDir dir;
    const std::string path = dir.File("id.txt", "110101199003071234");
    // The second argument is the file's size, 18 digits. The comparison is exact: no line end may
    // be added to the text.
    EXPECT_EQ(ExtractTextFromFile(path, 18).text, "110101199003071234");
}

TEST(ContentSniffer, OfficePartsAfterOtherEntries) {
    // Builds a ZIP local file header by hand: 4 signature bytes, 14 zero bytes, the compressed
    // size at offset 18, the uncompressed size left at zero, then the name length and a zero extra
    // length, 30 bytes before the name. No central directory follows, so the entries can be found
    // only from these headers.
    auto entry = [](std::string_view name, size_t dataLen) {
        std::string h = "PK\x03\x04";
        h += std::string(14, '\0');
        // Little-endian, low byte first: 1500 is 0x05DC and is written as DC 05 00 00. A reader
        // needs this size to step over the data to the next header.
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((dataLen >> (8 * i)) & 0xFF));
        h += std::string(4, '\0');
        // The low byte of a two-byte length whose high byte is the zero pushed next, so names must
        // stay under 256 bytes.
        h.push_back(static_cast<char>(name.size()));
        h.push_back('\0');
        h += std::string(2, '\0');
        h.append(name);
        h.append(dataLen, 'x');
        return h;
    };
    // The first entry takes 30 + 16 + 1500 = 1,546 bytes, so the workbook's header starts there
    // and the content types at 1,691, both inside the window.
    const std::string zip = entry("docProps/app.xml", 1500) + entry("xl/workbook.xml", 100) +
                            entry("[Content_Types].xml", 100);
    EXPECT_EQ(IdentifyFromBuffer(zip).mimeType,
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    // Past the window, the part is not seen: a plain ZIP archive.
    const std::string far = entry("docProps/app.xml", 4000) + entry("ppt/slide1.xml", 10);
    // Here the first entry alone takes 30 + 16 + 4000 = 4,046 bytes, which puts the ppt/ name
    // beyond byte 3,072.
    EXPECT_EQ(IdentifyFromBuffer(far).mimeType, "application/zip");
}

TEST(ContentSniffer, FileReadsOnlyTheWindow) {
    ScratchDir dir;
    // Valid JSON for 3,072 bytes, then garbage: identified by its prefix.
    std::string json = "[" + Repeat("1,", 1600);
    // Cuts the 3,201 bytes down to the window exactly. The prefix ends after a "1", still a valid
    // beginning of an array, so the garbage added next starts at the first byte that must not be
    // read.
    json.resize(3072);
    json += "@@@ not json";
    const Identification id = IdentifyFromFile(dir.File("big.json", json));
    EXPECT_EQ(id.mimeType, "application/json");

    const Identification missing = IdentifyFromFile(dir.path() + "/missing");
    // Stops here if no error came back, since the fields below have this meaning only for a
    // failure.
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.mimeType.empty());
    EXPECT_TRUE(missing.extension.empty());
    // The time is reported on failure as well, unlike the type and the extension, which stay
    // empty.
    EXPECT_FALSE(missing.elapsed.empty());
}

}  // namespace
}  // namespace dlp::doctotext
