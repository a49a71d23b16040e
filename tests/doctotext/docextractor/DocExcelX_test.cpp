// DocExcelX and the xlsx reader: a real LibreOffice workbook, and packages made
// here to pin down sheet order, cell types, number formats, the opening errors and
// hostile structure.
#include "doctotext/docextractor/DocExcelX.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "doctotext/docextractor/ooxml/Relationships.hpp"
#include "doctotext/docextractor/xlsx/XlsxReader.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/Fixture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ReadFile;
using test::ScratchDir;
using testing::CaptureDebug;
using testing::Fixture;
using testing::MakeArchive;
using testing::Member;
using testing::Writer;

// What RunBoth captures when both forms succeed, the file form first. Tests compare it for
// equality, so one extra debug line from the reader fails them.
constexpr std::string_view kAnnouncements =
    "提取文本: 正在解析xlsx(file)文档...\n提取文本: 正在解析xlsx(buffer)文档...\n";

// ---- Packages --------------------------------------------------------------

const std::string kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// One relationship. The type is only the last segment, such as "worksheet"; RelsXml puts kRelBase
// and a slash before it.
struct Rel {
    std::string id, type, target;
};

// Values go into the attributes unescaped, so ids and targets must hold no quotes, ampersands or
// angle brackets.
std::string RelsXml(const std::vector<Rel>& rels) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const Rel& r : rels)
        xml += "<Relationship Id=\"" + r.id + "\" Type=\"" + kRelBase + "/" + r.type +
               "\" Target=\"" + r.target + "\"/>";
    return xml + "</Relationships>";
}

// The data is pasted in as it is, which lets a test pass broken markup, or close sheetData and
// open it again to place a cell outside it.
std::string SheetXml(const std::string& data) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           data + "</sheetData></worksheet>";
}

// Cells and rows of sheetData.
std::string Row(std::initializer_list<std::string> cells) {
    std::string row = "<row>";
    for (const auto& c : cells) row += c;
    return row + "</row>";
}
// The text is not escaped: an entity reference such as &e; reaches the parser as one, and a plain
// ampersand has to be written as &amp; by the caller.
std::string Inline(const std::string& text) {
    return "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
// The index counts from 0 in Book::strings, and is written out even when no such string exists.
std::string Shared(int index) {
    return "<c t=\"s\"><v>" + std::to_string(index) + "</v></c>";
}
// A cell without a type attribute, which makes its value a number. The value is written as given,
// so " 7 " or "12abc" can be tried, and a negative style leaves the s attribute out instead of
// writing it.
std::string Number(const std::string& v, int style = -1) {
    return "<c" + (style < 0 ? std::string() : " s=\"" + std::to_string(style) + "\"") + "><v>" +
           v + "</v></c>";
}

// Describes a workbook for Parts to write. Designated initializers must name the fields in the
// order declared here, so moving a field breaks the tests that set several of them.
struct Book {
    std::vector<std::string> sheets{};   // sheetData content, in workbook order
    std::vector<std::string> hidden{};   // "hidden" or "" by sheet (default visible)
    std::vector<std::string> strings{};  // shared string items (si content); none: no part
    std::string numFmts{};               // numFmt elements
    std::vector<int> cellXfs{};          // numFmtId of each cell style; none: no styles part
    bool date1904 = false;
};

// The parts of a book in the order Excel stores them.
std::vector<Member> Parts(const Book& b) {
    std::vector<Member> parts;
    // The package's own relationship, by which a reader finds the workbook; tests replace it to
    // point elsewhere.
    parts.push_back({"_rels/.rels", RelsXml({{"rId1", "officeDocument", "xl/workbook.xml"}})});
    std::string wb =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
        kRelBase + "\"><workbookPr date1904=\"" + (b.date1904 ? "1" : "0") + "\"/><sheets>";
    std::vector<Rel> rels;
    for (size_t i = 0; i < b.sheets.size(); ++i) {
        // One number ties a sheet together: sheets[1] becomes name S2, sheetId 2, rId2 and
        // sheet2.xml. Cells relies on the names having this form, and tests look up the parts by
        // these paths.
        const std::string n = std::to_string(i + 1);
        // The hidden list may be shorter than the sheets; those past its end are visible. Any text
        // that is not empty hides the sheet, so "h" does as well as "hidden".
        const bool hidden = i < b.hidden.size() && !b.hidden[i].empty();
        wb += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\"" +
              (hidden ? " state=\"hidden\"" : "") + " r:id=\"rId" + n + "\"/>";
        rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".xml"});
    }
    wb += "</sheets></workbook>";
    // Styles and shared strings are related only when their parts are written further down, so the
    // two conditions here must match those below.
    if (!b.cellXfs.empty()) rels.push_back({"rIdStyles", "styles", "styles.xml"});
    if (!b.strings.empty()) rels.push_back({"rIdStrings", "sharedStrings", "sharedStrings.xml"});
    // Must stay the second part: the test of opening failures removes the workbook by its
    // position, not by its name.
    parts.push_back({"xl/workbook.xml", wb});
    parts.push_back({"xl/_rels/workbook.xml.rels", RelsXml(rels)});
    for (size_t i = 0; i < b.sheets.size(); ++i)
        parts.push_back(
            {"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", SheetXml(b.sheets[i])});
    // Number formats are written only along with cell styles; numFmts without cellXfs has no
    // effect.
    if (!b.cellXfs.empty()) {
        // The entry in cellStyleXfs is a decoy with format 10, "0.00%". A reader that counted it
        // among the cell styles would shift every index by one and show style 0 as a percentage.
        std::string styles =
            "<?xml version=\"1.0\"?><styleSheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>" +
            b.numFmts + "</numFmts><cellStyleXfs><xf numFmtId=\"10\"/></cellStyleXfs><cellXfs>";
        for (int id : b.cellXfs) styles += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
        parts.push_back({"xl/styles.xml", styles + "</cellXfs></styleSheet>"});
    }
    if (!b.strings.empty()) {
        std::string sst =
            "<?xml version=\"1.0\"?><sst "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        for (const auto& s : b.strings) sst += "<si>" + s + "</si>";
        parts.push_back({"xl/sharedStrings.xml", sst + "</sst>"});
    }
    parts.push_back({"[Content_Types].xml", "<Types/>"});  // last, as LibreOffice writes it
    return parts;
}

std::string Zip(const std::vector<Member>& parts) {
    return MakeArchive(Writer::Zip, parts);
}

// The cells' text of a workbook made by Parts: what comes before the sheets' names
// ("S1", "S2", ...), which follow on lines of their own.
std::string Cells(const std::string& text) {
    // Works backwards from the end, one line at a time. For "abc\nS1\n" the start of the names
    // moves from 7 to 4, then no earlier line break is found, and "abc" is returned.
    size_t names = text.size();  // where the lines of names start
    for (;;) {
        // The shortest line of a name with its line break takes three bytes. Checking that first
        // also keeps names - 1 and names - 2 from wrapping below zero on short or empty text.
        if (names < 3 || text[names - 1] != '\n') break;
        const size_t prev = text.rfind('\n', names - 2);
        if (prev == std::string::npos) break;
        const std::string_view line(text.data() + prev + 1, names - prev - 2);
        // Only S followed by digits alone counts as a name. A test whose cells end in a separate
        // line of that form would lose it here, and one that renames its sheets would keep the
        // names.
        if (line.size() < 2 || line[0] != 'S' ||
            line.find_first_not_of("0123456789", 1) != std::string_view::npos)
            break;
        names = prev + 1;
    }
    // Without any name line the text is returned untouched. Otherwise the line break that ends the
    // cells goes too, so "\nS1\n", a sheet without cells, gives an empty string.
    return names == text.size() ? text : text.substr(0, names - 1);
}

// The buffer form's cells, with the debug switch off.
std::string TextOf(const std::string& zip) {
    return Cells(DocExcelX()
                     .GetTextFromBuffer("book.xlsx", zip, static_cast<int64_t>(zip.size()), "m", 1)
                     .text);
}

// The pointer goes into the vector, so adding or erasing members invalidates it. Most callers use
// it unchecked: a name that Parts did not write would be a null dereference, and of two members
// with one name the first is found.
Member* Find(std::vector<Member>& parts, const std::string& name) {
    for (Member& m : parts)
        if (m.name == name) return &m;
    return nullptr;
}

// Results of the two forms over the same content, with the debug output of both in a single
// string.
struct Outcome {
    TextResult file, buffer;
    std::string printed;
};

// With an empty path the content is written to a scratch file, which lives until both calls are
// done. A path given by the caller is used only by the file form; the buffer form reads the
// content either way.
Outcome RunBoth(std::string_view content, std::string path = "") {
    ScratchDir dir;
    if (path.empty()) path = dir.File("book.xlsx", content);
    Outcome r;
    r.printed = CaptureDebug([&] {
        // The file form runs first, and the order matters: the expected messages are concatenated
        // in the same order.
        const DocExcelX x;
        r.file = x.GetTextFromFile(path, static_cast<int64_t>(content.size()), "m", 1);
        r.buffer = x.GetTextFromBuffer("n", content, static_cast<int64_t>(content.size()), "m", 1);
    });
    return r;
}

// ---- The extractor ---------------------------------------------------------

TEST(DocExcelX, LibreOfficeWorkbooksInBothForms) {
    struct Case {
        const char* fixture;
        std::string text;
    };
    const Case cases[] = {
        // LibreOffice read sheet.csv as Windows-1252, so this fixture holds the UTF-8
        // bytes of 机密 as the characters "æœºå¯†".
        {"sheet.xlsx", "namevalueæœºå¯†1plan2\nsheet\n"},
        // The same text as LibreOffice's own CSV export of each sheet, the hidden
        // second one included: its date, time and percentage formats as it writes
        // them ("yyyy\-mm\-dd\ hh:mm:ss", "yyyy\年m\月d\日", "h:mm\ AM/PM", "0%").
        {"formats.xlsx",
         "机密0.1-3"
         "2024-03-05 14:30:15"
         "2024年3月5日"
         "6:05 PM"
         "13%"
         "12.35%"
         "1"
         "隐藏"
         "\n数据\nhidden\n"},
        // Literal text of number formats around the number, a currency sign too.
        {"literal-formats.xlsx", "机密512.5 kg机密7.25¥1234.5\nS\n"},
    };
    // Both forms must agree on each fixture, byte for byte: cells run together without separators,
    // then a line break, then each sheet's name on its own line.
    for (const auto& c : cases) {
        const Outcome r = RunBoth(ReadFile(Fixture(c.fixture)));
        EXPECT_EQ(r.file.text, c.text) << c.fixture;
        EXPECT_EQ(r.buffer.text, c.text) << c.fixture;
        EXPECT_FALSE(r.file.elapsed.empty());
        EXPECT_FALSE(r.buffer.elapsed.empty());
        EXPECT_EQ(r.printed, kAnnouncements) << c.fixture;
    }
}

TEST(DocExcelX, EmptyWorkbookStillGivesElapsed) {
    // One sheet whose sheetData is empty. Its name is still text, so the result is the line break
    // that ends the cells plus "S1", and the elapsed time is set as for any workbook that opens.
    const Outcome r = RunBoth(Zip(Parts(Book{.sheets = {""}})));
    EXPECT_EQ(r.file.text, "\nS1\n");
    EXPECT_EQ(r.buffer.text, "\nS1\n");
    EXPECT_FALSE(r.file.elapsed.empty());
    EXPECT_FALSE(r.buffer.elapsed.empty());
    EXPECT_EQ(r.printed, kAnnouncements);
}

TEST(DocExcelX, OpeningFailuresPrintTheirMessage) {
    std::vector<Member> noWorkbook = Parts(Book{.sheets = {Row({Inline("x")})}});
    // Leaves the relationship to the workbook in place while the part itself is gone, so the
    // failure is a missing part and not a missing reference.
    noWorkbook.erase(noWorkbook.begin() + 1);  // xl/workbook.xml
    std::vector<Member> brokenWorkbook = Parts(Book{.sheets = {Row({Inline("x")})}});
    // Both elements stay open, so the parser reaches the end of the input in the middle of the
    // document.
    Find(brokenWorkbook, "xl/workbook.xml")->data = "<workbook><sheets>";
    std::vector<Member> missingTarget = Parts(Book{.sheets = {Row({Inline("x")})}});
    // Here the workbook does exist at its usual path, but the package names another. The
    // relationship wins: the error speaks of book/main.xml, and the usual path is not tried
    // instead.
    Find(missingTarget, "_rels/.rels")->data =
        RelsXml({{"rId1", "officeDocument", "book/main.xml"}});
    // A failure as each form reports it. In the case of the missing file the buffer form is given
    // empty content, so it fails on the format while the file form fails on opening.
    struct Case {
        const char* what;
        std::string content;
        std::string path;        // empty: a file holding the content
        std::string reason;      // in both messages...
        std::string fileReason;  // ...unless the file form has its own
        bool walked;             // a ZIP whose workbook is refused is walked as an archive
    };
    const Case cases[] = {
        // libarchive's words.
        {"no zip", std::string(600, 'x'), "", "Unrecognized archive format", "", false},
        {"no workbook", Zip(noWorkbook), "", "xl/workbook.xml: no such part", "", true},
        {"broken workbook", Zip(brokenWorkbook), "",
         "xl/workbook.xml: XML syntax error on line 1: no element found", "", true},
        {"workbook named by the package missing", Zip(missingTarget), "",
         "book/main.xml: no such part", "", true},
        {"no file", "", "/nonexistent/a.xlsx", "Unrecognized archive format",
         "open /nonexistent/a.xlsx: no such file or directory", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = RunBoth(c.content, c.path);
        const std::string fileMessage =
            "提取文本: 正在解析xlsx(file)文档...\nError opening xlsx file: " +
            (c.fileReason.empty() ? c.reason : c.fileReason) + "\n";
        const std::string bufferMessage =
            "提取文本: 正在解析xlsx(buffer)文档...\nError creating xlsx reader: " + c.reason + "\n";
        // Content that is no readable archive leaves nothing to fall back on: text and elapsed
        // time both stay empty, and the two messages are all that is printed.
        if (!c.walked) {
            EXPECT_TRUE(r.file.text.empty() && r.file.elapsed.empty());
            EXPECT_TRUE(r.buffer.text.empty() && r.buffer.elapsed.empty());
            EXPECT_EQ(r.printed, fileMessage + bufferMessage);
            continue;
        }
        // The sheet's inline string is still seen, in the member walk's text.
        EXPECT_NE(r.file.text.find('x'), std::string::npos);
        EXPECT_NE(r.buffer.text.find('x'), std::string::npos);
        // Not compared for equality, because the member walk may print lines of its own after each
        // message. The file form's message must still come first of all.
        EXPECT_TRUE(r.printed.starts_with(fileMessage)) << r.printed;
        EXPECT_NE(r.printed.find(bufferMessage), std::string::npos) << r.printed;
    }
}

// ---- Sheets, rows and cells ------------------------------------------------

TEST(DocExcelX, TextOfSmallWorkbooks) {
    // Cases compare only the cells' text, since TextOf removes the lines of sheet names.
    struct Case {
        const char* what;
        Book book;
        std::string text;
    };
    // Results are joined without separators, so read them piece by piece. The numbers give 0.1,
    // 100000000000000000000, -3, 1.5 and 7. The formulas give 3, 3x, cached, NOW() and "机"&"密";
    // the last one has an empty value, which counts as a value, so its formula is not shown. In
    // the escapes, _x005F_ becomes an underscore and the x0041_ after it stays literal, the
    // surrogate pair becomes one character, and the lone _xD800_ becomes U+FFFD.
    const Case cases[] = {
        {"rows in order, cells joined",
         {.sheets = {Row({Shared(0), Shared(1)}) + Row({Shared(2)})},
          .strings = {"<t>a</t>", "<t>b</t>", "<t>c</t>"}},
         "abc"},
        {"sheets in workbook order",
         {.sheets = {Row({Inline("one")}), Row({Inline("two")})}},
         "onetwo"},
        {"keyword across cells and rows",
         {.sheets = {Row({Inline("x机"), Inline("密y")}) + Row({Inline("机")}) +
                     Row({Inline("密")})}},
         "x机密y机密"},
        {"hidden sheet included",
         {.sheets = {Row({Inline("shown")}), Row({Inline("hidden")})}, .hidden = {"", "hidden"}},
         "shownhidden"},
        {"inline rich runs, phonetic left out",
         {.sheets = {"<row><c t=\"inlineStr\"><is><r><t>ab</t></r><r><rPr><b/></rPr><t "
                     "xml:space=\"preserve\">c d</t></r><rPh sb=\"0\" eb=\"1\"><t>ふり</t></rPh>"
                     "</is></c></row>"}},
         "abc d"},
        {"shared rich text, phonetic left out",
         {.sheets = {Row({Shared(0), Shared(1)})},
          .strings =
              {"<r><t>機</t></r><r><t>密</t></r><rPh><t>キ</t></rPh><phoneticPr fontId=\"1\"/>",
               "<t>plain</t>"}},
         "機密plain"},
        {"booleans, errors, ISO dates",
         {.sheets = {Row({"<c t=\"b\"><v>1</v></c>", "<c t=\"b\"><v>0</v></c>",
                          "<c t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>",
                          "<c t=\"d\"><v>2024-03-05T14:30:00</v></c>"})}},
         "TRUEFALSE#DIV/0!2024-03-05T14:30:00"},
        {"formula cells by cached value, by their text without one",
         {.sheets = {Row({"<c><f>SUM(A2:A3)</f><v>3</v></c>",
                          "<c t=\"str\"><f>A1&amp;\"x\"</f><v>3x</v></c>",
                          "<c t=\"s\"><f>B1</f><v>0</v></c>", "<c><f>NOW()</f></c>",
                          "<c t=\"str\"><f>\"机\"&amp;\"密\"</f></c>",
                          "<c t=\"str\"><f>\"no\"</f><v></v></c>"})},
          .strings = {"<t>cached</t>"}},
         "33xcachedNOW()\"机\"&\"密\""},
        {"numbers",
         {.sheets = {Row(
              {Number("0.1"), Number("1e20"), Number("-3"), Number("1.5"), Number(" 7 ")})}},
         "0.1100000000000000000000-31.57"},
        {"value that is no number as written",
         {.sheets = {Row({Number("12abc"), Number("inf")})}},
         "12abcinf"},
        {"cells without value and empty values",
         {.sheets = {Row({"<c r=\"A1\" s=\"0\"/>", "<c t=\"s\"/>", "<c><v></v></c>", Inline("")})}},
         ""},
        {"escaped characters",
         {.sheets = {Row(
              {Shared(0), Inline("x_x000D_y"), "<c t=\"str\"><v>_x673A__x5BC6_</v></c>"})},
          .strings = {"<t>a_x005F_x0041_b_xD83D__xDE00__xD800_z</t>"}},
         "a_x0041_b😀\xEF\xBF\xBDzx\ry机密"},
        {"cells outside sheetData are none",
         {.sheets = {"</sheetData>" + Inline("out") + "<sheetData>" + Row({Inline("in")})}},
         "in"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextOf(Zip(Parts(c.book))), c.text) << c.what;
}

TEST(DocExcelX, PartsOfAnyOrderAndName) {
    // Strings and styles are given although the cells use neither, so that those parts exist too
    // and take part in the reordering.
    const Book two{.sheets = {Row({Inline("first")}), Row({Inline("second")})},
                   .strings = {"<t>s</t>"},
                   .cellXfs = {0, 10}};
    // Reversed, sheet2.xml comes before sheet1.xml and the package's relationships come last. A
    // reader that took sheets as they are stored, or needed the relationships first, would not
    // give "firstsecond".
    std::vector<Member> reversed = Parts(two);
    std::reverse(reversed.begin(), reversed.end());

    // The workbook found through the package's relationship, its parts by
    // relative, absolute and differently cased targets.
    const std::vector<Member> elsewhere = {
        {"book/sheets/b.xml", SheetXml(Row({Inline("second")}))},
        {"_rels/.rels", RelsXml({{"rId1", "officeDocument", "/book/main.xml"}})},
        {"book/_rels/main.xml.rels", RelsXml({{"a", "worksheet", "../Book/Sheets/A.xml"},
                                              {"b", "worksheet", "/book/sheets/b.xml"}})},
        {"book/main.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet r:id=\"a\"/><sheet "
         "r:id=\"b\"/></sheets></workbook>"},
        {"book/sheets/a.xml", SheetXml(Row({Inline("first")}))},
        {"[Content_Types].xml", "<Types/>"},
    };
    struct Case {
        const char* what;
        std::vector<Member> parts;
    };
    const Case cases[] = {
        {"stored as Excel does", Parts(two)},
        {"stored in reverse", reversed},
        {"named by relationships", elsewhere},
    };
    // In the third case "../Book/Sheets/A.xml" starts from book/, climbs to the root and matches
    // book/sheets/a.xml despite the case. Its workbook also declares "r" as the namespace of the
    // relationship ids, so the usual URI cannot be required.
    for (const auto& c : cases) EXPECT_EQ(TextOf(Zip(c.parts)), "firstsecond") << c.what;
}

TEST(DocExcelX, BrokenOrMissingSheetIsSkippedSilently) {
    const Book book{
        .sheets = {Row({Inline("good1")}), Row({Inline("lost")}), Row({Inline("good3")})}};
    // What replaces the second sheet. The workbook and its relationships still list that sheet in
    // every case, so the reader does look for it.
    struct Case {
        const char* what;
        std::string sheet2;  // empty: no such member
    };
    // The truncated sheet ends inside the <is> tag, before any text. The next one breaks only
    // after "lost" has been read, which shows that a broken sheet's text is dropped whole and not
    // kept up to the error.
    const Case cases[] = {
        {"truncated", SheetXml(Row({Inline("lost")})).substr(0, 150)},
        {"not well-formed after text", SheetXml(Row({Inline("lost")}) + "<row><c></row>")},
        {"entity declared",
         "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY e "
         "\"lost\">]><worksheet><sheetData>" +
             Row({Inline("&e;")}) + "</sheetData></worksheet>"},
        {"missing", ""},
    };
    for (const auto& c : cases) {
        std::vector<Member> parts = Parts(book);
        if (c.sheet2.empty()) {
            std::erase_if(parts, [](const Member& m) { return m.name.ends_with("sheet2.xml"); });
        } else {
            Find(parts, "xl/worksheets/sheet2.xml")->data = c.sheet2;
        }
        const std::string zip = Zip(parts);
        std::string text;
        const std::string printed =
            CaptureDebug([&] { text = DocExcelX().GetTextFromBuffer("b", zip, 0, "m", 1).text; });
        EXPECT_EQ(Cells(text), "good1good3") << c.what;
        // Only the announcement is printed: losing a sheet leaves no debug line.
        EXPECT_EQ(printed, "提取文本: 正在解析xlsx(buffer)文档...\n") << c.what;
    }
}

// ---- Number formats --------------------------------------------------------

TEST(DocExcelX, NumbersShownByTheirStyle) {
    // 45292.5 is 2024-01-01 12:00 in the 1900 system; 1462 days less in the 1904 one.
    const std::string numFmts =
        "<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"0.000\"/>"
        "<numFmt numFmtId=\"15\" formatCode=\"General\"/>";
    // Style index: 0 General, 1 built-in 14, 2 built-in 22, 3 custom date-time,
    // 4 custom Chinese date, 5 "0%", 6 "0.00%", 7 a decimal format, 8 built-in 15
    // redefined as General, 9 text "@".
    const std::vector<int> xfs = {0, 14, 22, 164, 165, 9, 10, 166, 15, 49};
    // A value and its style index in a book with ten styles, 0 to 9; indexes from 10 on are
    // therefore out of range.
    struct Case {
        const char* what;
        bool date1904;
        std::string value;
        int style;
        std::string text;
    };
    // Where rounding or a limit decides: the fraction .54166666666 of a day is just short of 46800
    // seconds, so truncating would show 12:59:59 and not 13:00:00. 0.125 is 12.5 percent and gives
    // 13%, and 0.12345 gives 12.35%. The last day of the year 9999 is serial 2958465, so 3000000
    // is no date and stays a plain number, as a negative serial does.
    const Case cases[] = {
        {"general", false, "45292.5", 0, "45292.5"},
        {"built-in 14", false, "45292.5", 1, "01-01-24"},
        {"built-in 14, 1904", true, "43830.5", 1, "01-01-24"},
        {"built-in 22", false, "45292.5", 2, "1/1/24 12:00"},
        {"built-in 22, 1904", true, "43830.5", 2, "1/1/24 12:00"},
        {"custom date-time", false, "45292.5", 3, "2024-01-01 12:00:00"},
        {"custom date-time, 1904", true, "43830.5", 3, "2024-01-01 12:00:00"},
        {"custom date-time rounds to the second", false, "45292.54166666666", 3,
         "2024-01-01 13:00:00"},
        {"custom Chinese date", false, "45292.5", 4, "2024年1月1日"},
        {"custom Chinese date, 1904", true, "43830.5", 4, "2024年1月1日"},
        {"negative serial", false, "-1.5", 3, "-1.5"},
        {"serial past 9999", false, "3000000", 3, "3000000"},
        {"0%", false, "0.125", 5, "13%"},
        {"0%, negative", false, "-0.5", 5, "-50%"},
        {"0.00%", false, "0.12345", 6, "12.35%"},
        {"0.00%, whole", false, "1", 6, "100.00%"},
        {"decimal format is plain", false, "2.5", 7, "2.5"},
        {"redefined built-in", false, "45292.5", 8, "45292.5"},
        {"text format is plain", false, "1e20", 9, "100000000000000000000"},
        {"style beyond cellXfs", false, "45292.5", 10, "45292.5"},
        {"huge style index", false, "45292.5", 1 << 30, "45292.5"},
    };
    for (const auto& c : cases) {
        // Each case gets a workbook of a single cell, so the text is that cell alone. The date
        // system belongs to the workbook, which is why it cannot vary within one.
        const Book book{.sheets = {Row({Number(c.value, c.style)})},
                        .numFmts = numFmts,
                        .cellXfs = xfs,
                        .date1904 = c.date1904};
        EXPECT_EQ(TextOf(Zip(Parts(book))), c.text) << c.what;
    }
}

// ---- Hostile structure -----------------------------------------------------

TEST(DocExcelX, HostileStructureGivesTextOrNothing) {
    // Builds a book's parts and lets the change edit them before they are zipped, which makes it
    // possible to write each case as one expression.
    auto parts = [](const Book& b, auto&& change) {
        std::vector<Member> p = Parts(b);
        change(p);
        return p;
    };
    // Replaces the workbook's whole relationship list, so a case that still wants its shared
    // strings has to name them again. The returned lambda holds its own copy of the list, as it
    // runs after this call has ended.
    auto setWorkbookRels = [](std::vector<Rel> rels) {
        return [rels](std::vector<Member>& p) {
            Find(p, "xl/_rels/workbook.xml.rels")->data = RelsXml(rels);
        };
    };
    // One inline and one shared cell, so the result tells what was read: "as" for both parts, "a"
    // for a sheet without its strings, and nothing for a sheet that was not reached.
    const Book one{.sheets = {Row({Inline("a"), Shared(0)})}, .strings = {"<t>s</t>"}};
    // 100000 nested runs around a single text. A reader that recursed once per element could run
    // out of stack here; the text must still come out.
    std::string deep = "<c t=\"inlineStr\"><is>";
    for (int i = 0; i < 100000; ++i) deep += "<r>";
    deep += "<t>deep</t>";
    for (int i = 0; i < 100000; ++i) deep += "</r>";
    deep += "</is></c>";
    // The same depth in elements the format does not know, placed before the rows. They must be
    // passed over without losing track of where sheetData is.
    std::string deepData;
    for (int i = 0; i < 100000; ++i) deepData += "<x>";
    for (int i = 0; i < 100000; ++i) deepData += "</x>";
    struct Case {
        const char* what;
        // Parts as stored, already changed.
        std::vector<Member> parts;
        std::string text;
    };
    // In the case of huge indexes, 18446744073709551616 and 4294967296 are 2^64 and 2^32, which
    // would wrap to 0 in narrower integers and wrongly show string 0. They, -1 and the index of
    // 5000 zeros add nothing. A style too large for an integer leaves its value 2 plain, and 3000
    // nines are kept as written, so the only "s" is that of the last row.
    const Case cases[] = {
        {"sheet listed twice",
         parts(one,
               [](std::vector<Member>& p) {
                   auto& wb = Find(p, "xl/workbook.xml")->data;
                   // Replacing zero characters inserts before the closing tag. The sheet is now
                   // listed three times under two ids, and "Worksheets/./Sheet1.xml" differs from
                   // the first target in spelling only, so its text must appear once.
                   wb.replace(wb.find("</sheets>"), 0,
                              "<sheet r:id=\"rId1\"/><sheet r:id=\"again\"/>");
                   Find(p, "xl/_rels/workbook.xml.rels")->data =
                       RelsXml({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                {"again", "worksheet", "Worksheets/./Sheet1.xml"},
                                {"rIdStrings", "sharedStrings", "sharedStrings.xml"}});
               }),
         "as"},
        {"member stored twice",
         parts(one,
               [](std::vector<Member>& p) {
                   // A second member with the name of the first sheet. The expected "as" means
                   // that the first one stored is read and "copy" never appears.
                   p.push_back({"xl/worksheets/sheet1.xml", SheetXml(Row({Inline("copy")}))});
               }),
         "as"},
        {"targets outside the package",
         parts(one, setWorkbookRels({{"rId1", "worksheet", "../../../../etc/passwd"},
                                     {"rIdStrings", "sharedStrings", "../../sharedStrings.xml"}})),
         ""},
        {"sheet and shared strings at the workbook itself",
         parts(one, setWorkbookRels({{"rId1", "worksheet", "workbook.xml"},
                                     {"rIdStrings", "sharedStrings", "/xl/workbook.xml"}})),
         ""},
        {"shared strings at the sheet",
         parts(one, setWorkbookRels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                     {"rIdStrings", "sharedStrings", "worksheets/sheet1.xml"}})),
         "a"},
        {"external target",
         parts(one,
               [](std::vector<Member>& p) {
                   // The target does exist in the package; only the external mode keeps it from
                   // being read.
                   Find(p, "xl/_rels/workbook.xml.rels")->data =
                       "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" "
                       "Target=\"worksheets/sheet1.xml\" TargetMode=\"External\"/></Relationships>";
               }),
         ""},
        {"no workbook relationships",
         parts(one,
               [](std::vector<Member>& p) {
                   // This removes the package's relationships as well. The empty result still
                   // means that the workbook was opened, since a refused one would be walked as an
                   // archive and show the sheet's "a".
                   std::erase_if(p, [](const Member& m) { return m.name.ends_with(".rels"); });
               }),
         ""},
        {"huge and bogus indexes and references",
         parts(Book{.sheets = {"<row r=\"-7\"><c r=\"ZZZZZZZZ99999999999999\" "
                               "t=\"s\"><v>18446744073709551616</v></c>"
                               "<c t=\"s\"><v>4294967296</v></c><c t=\"s\"><v>-1</v></c>"
                               "<c s=\"99999999999999999999999\"><v>2</v></c>"
                               "<c t=\"s\"><v>" +
                               std::string(5000, '0') +
                               "</v></c>"
                               "<c><v>" +
                               std::string(3000, '9') + "</v></c></row>" + Row({Shared(0)})},
                    .strings = {"<t>s</t>"}},
               [](std::vector<Member>&) {}),
         "2" + std::string(3000, '9') + "s"},
        {"deep nesting",
         parts(Book{.sheets = {deepData + Row({deep, Inline("after")})}}, [](auto&) {}),
         "deepafter"},
        {"nested cells",
         parts(Book{.sheets = {"<c t=\"inlineStr\"><c><v>9</v></c><is><t>x</t></is></c>"}},
               [](auto&) {}),
         "x"},
    };
    // An unbounded recursion or loop would show here as a crash or a hang, not as a wrong text.
    for (const auto& c : cases) EXPECT_EQ(TextOf(Zip(c.parts)), c.text) << c.what;
}

TEST(DocExcelX, SheetNamesThenCommentsAfterTheCells) {
    std::vector<Member> parts =
        Parts(Book{.sheets = {Row({Inline("cell")}), Row({Inline("two")})}, .hidden = {"", "h"}});
    // The comments hang on the second sheet, which is hidden. The target is relative to
    // xl/worksheets/, so "../comments1.xml" is xl/comments1.xml.
    parts.push_back({"xl/worksheets/_rels/sheet2.xml.rels",
                     RelsXml({{"rId1", "comments", "../comments1.xml"}})});
    // The author's name is text in the part too, but must stay out of the result. The two runs of
    // the first comment join into one line, and the second comment has its text without runs.
    parts.push_back({"xl/comments1.xml",
                     "<?xml version=\"1.0\"?><comments><authors><author>Bob</author></authors>"
                     "<commentList><comment ref=\"A1\" authorId=\"0\"><text><r><t>review "
                     "</t></r><r><t>机密</t></r></text></comment><comment ref=\"B1\"><text>"
                     "<t>second</t></text></comment></commentList></comments>"});
    const Outcome r = RunBoth(Zip(parts));
    EXPECT_EQ(r.file.text, "celltwo\nS1\nS2\nreview 机密\nsecond\n");
    EXPECT_EQ(r.buffer.text, r.file.text);

    // A comments part broken after its first comment: that comment is kept, and the
    // part is noted as not read whole.
    Find(parts, "xl/comments1.xml")->data =
        "<comments><commentList><comment ref=\"A1\"><text><t>kept</t></text></comment>"
        "<comment><text></comments>";
    const std::string zip = Zip(parts);
    // Uses the reader directly, because the notes on unread parts are collected in the Extraction,
    // which the extractor's result does not show.
    Extraction run(ExtractorRegistry::Library());
    auto reader = xlsx::XlsxReader::OverBuffer(zip, ExtractContext::Start(run));
    ASSERT_TRUE(reader.has_value());
    // Unlike a broken sheet, a broken comments part keeps what was complete before the error. The
    // second comment was never closed and adds nothing.
    EXPECT_EQ(reader->Text(), "celltwo\nS1\nS2\nkept\n");
    const auto unread = run.TakeUnread();
    // Exactly one note: the sheets and the workbook were read whole.
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].reason, Unread::Refused);
    EXPECT_TRUE(unread[0].detail.starts_with("xl/comments1.xml: ")) << unread[0].detail;
}

// Each row takes 26 bytes of XML and yields one byte of text, so a million rows make 26 MB of
// input for 1 MB of result.
TEST(DocExcelX, MillionRowsStreamThrough) {
    std::string rows;
    // Slightly more than the 26,000,000 bytes needed, so the string does not grow and copy itself
    // while it is filled.
    rows.reserve(27'000'000);
    for (int i = 0; i < 1'000'000; ++i) rows += "<row><c><v>7</v></c></row>";
    const std::string text = TextOf(Zip(Parts(Book{.sheets = {rows}})));
    EXPECT_EQ(text.size(), 1'000'000u);
    EXPECT_EQ(text.find_first_not_of('7'), std::string::npos);
}

// A short shared string repeated by many cells makes far more text than the package holds, so the
// limit has to count the text given out and not the input.
TEST(DocExcelX, RepeatedSharedStringIsBoundedByTheTextLimit) {
    std::string cells;
    // A hundred references to one string of 13 bytes: ten digits and a character of three bytes.
    for (int i = 0; i < 100; ++i) cells += Shared(0);
    const std::string zip = Zip(Parts(Book{.sheets = {Row({cells}), Row({Inline("later")})},
                                           .strings = {"<t>0123456789机</t>"}}));
    Extraction run(ExtractorRegistry::Library());
    const ExtractContext ctx = ExtractContext::Start(run);
    auto reader = xlsx::XlsxReader::OverBuffer(zip, ctx);
    ASSERT_TRUE(reader.has_value());
    std::string text;
    // 37 is chosen to end inside a character: 37 - 26 leaves 11 bytes, which is the ten digits and
    // one byte of 机. Cutting back to the character's start gives 36 bytes, and the second sheet is
    // not reached.
    const std::string printed = CaptureDebug([&] { text = reader->Text(37); });
    // Two whole strings of 13 bytes, then 11 bytes cut back to before the partial 机.
    EXPECT_EQ(text, "0123456789机0123456789机0123456789");
    EXPECT_EQ(printed, std::string(xlsx::kTextLimitMessage) + " 37\n");
    // Taken before the second reader is made, as both share this run and its notes.
    const auto unread = run.TakeUnread();
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].reason, Unread::SizeLimit);
    // Under the limit, everything.
    auto again = xlsx::XlsxReader::OverBuffer(zip, ctx);
    ASSERT_TRUE(again.has_value());
    // The limit equals the cells' text exactly, 1300 bytes and the 5 of "later", so a text that
    // just fits is not cut. No room is left for the lines of sheet names.
    EXPECT_EQ(again->Text(100 * 13 + 5).size(), 100u * 13 + 5);
}

TEST(DocExcelX, RelationshipTargets) {
    using ooxml::ResolveTarget;
    // The source is the part that holds the relationship, and relative targets start from its
    // folder; an empty source stands for the package itself.
    struct Case {
        std::string source, target;
        std::optional<std::string> resolved;
    };
    // In "./a//b/../c.xml" the dot and the empty segment are dropped and ".." takes b away again,
    // leaving xl/a/c.xml. A target that climbs above the root, is empty, or ends in a slash names
    // no part and gives no value.
    const Case cases[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/styles.xml", "xl/styles.xml"},
        {"xl/workbook.xml", "../docProps/app.xml", "docProps/app.xml"},
        {"xl/workbook.xml", "./a//b/../c.xml", "xl/a/c.xml"},
        {"xl/workbook.xml", "../../x.xml", std::nullopt},
        {"xl/workbook.xml", "", std::nullopt},
        {"xl/workbook.xml", "worksheets/", std::nullopt},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"", "../xl/workbook.xml", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ooxml::ResolveTarget(c.source, c.target), c.resolved)
            << c.source << " " << c.target;
    // The way back: taking out the _rels folder and the .rels ending gives the part that the
    // relationships belong to.
    EXPECT_EQ(ooxml::RelationshipsSource("xl/_rels/workbook.xml.rels"), "xl/workbook.xml");
    // Empty means the package and differs from no value, which stands for a name that is no
    // relationships part. In "xl_rels/a.rels" the folder only ends in _rels, so it does not count
    // as one.
    EXPECT_EQ(ooxml::RelationshipsSource("_rels/.rels"), "");
    EXPECT_EQ(ooxml::RelationshipsSource("xl_rels/a.rels"), std::nullopt);
    EXPECT_EQ(ooxml::RelationshipsSource("xl/workbook.xml"), std::nullopt);
}

}  // namespace
}  // namespace dlp::doctotext
