#include "xls/WorkBook.hpp"

#include <gtest/gtest.h>

#include "common/ConsoleLine.hpp"
#include "ole2/SeekableMemorySource.hpp"
#include "xls/BiffBuilder.hpp"
#include "xls/FormatAffixes.hpp"

namespace dlp::xls {
namespace {

using namespace dlp::xls::testing;
using Rows = std::vector<std::vector<std::string>>;

Result<std::unique_ptr<WorkBook>> OpenBytes(const Bytes& file) {
    // The bytes must outlive the workbook: keep them with the source.
    struct Owning : ole2::SeekableSource {
        explicit Owning(Bytes b) : bytes(std::move(b)), src(bytes) {}
        ole2::ReadResult Read(std::span<uint8_t> buf) override { return src.Read(buf); }
        Result<uint64_t> Seek(int64_t d, ole2::Whence w) override { return src.Seek(d, w); }
        uint64_t Size() const override { return src.Size(); }
        Bytes bytes;
        ole2::SeekableMemorySource src;
    };
    return OpenReader(std::make_shared<Owning>(file), "utf-8");
}

// A failed open is recorded as a test failure and gives no rows, so the missing workbook is not
// dereferenced. A test that expects no rows therefore still fails when the file cannot be opened.
Rows ReadRows(const BiffBuilder& b, size_t max = 999999) {
    auto wb = OpenBytes(WorkbookFile(b.Build()));
    EXPECT_TRUE(wb) << wb.error().message;
    if (!wb) return {};
    return (*wb)->ReadAllCells(max);
}

// A shared-string table with the given strings, all in one SST record.
Bytes Sst(std::initializer_list<std::string> strings) {
    // An SST starts with two counts, the references to strings and the strings themselves. Both
    // are set to the number of strings here, however many cells refer to them.
    Bytes body = Cat(
        {U32(static_cast<uint32_t>(strings.size())), U32(static_cast<uint32_t>(strings.size()))});
    // The length is the byte count, which equals the character count only for ASCII text, so keep
    // these strings ASCII.
    for (const auto& s : strings)
        body = Cat({body, U16s({static_cast<uint16_t>(s.size())}), Str8(s)});
    return Record(0x00FC, body);
}

TEST(WorkBook, SharedStringsAcrossContinueRecords) {
    BiffBuilder b;
    // String 1 ("abcdefghijkl") is cut at the end of the SST record and again
    // at the end of the first CONTINUE; its last part is in 16-bit characters.
    // String 2 has formatting runs and is cut inside its characters, so its
    // runs follow the rest of its characters. String 3 starts a new CONTINUE.
    Bytes sst = Cat({U32(5), U32(4), U16s({5}), Str8("first"), U16s({12}), Str8("abcd")});
    // A string cut inside its characters goes on after a fresh flag byte that gives the width of
    // the next part: 0x00 for 8-bit, 0x01 for 16-bit. The announced length of 12 covers all three
    // parts, 4 characters in each.
    Bytes cont1 = Cat({{0x00}, Latin("efgh")});
    // After "ijkl" comes string 2 with length 4, flag 0x08 for formatting runs and a count of 2
    // runs. Only "wx" fits before the cut.
    Bytes cont2 =
        Cat({{0x01}, dlp::testing::Utf16("ijkl"), U16s({4}), {0x08}, U16s({2}), Latin("wx")});
    // Two runs of 4 bytes each make the 8 bytes after "yz". They have to be skipped, or they would
    // be taken for the start of another string.
    Bytes cont3 = Cat({{0x00}, Latin("yz"), Bytes(8, 0xAA)});
    // This cut falls between strings, so there is no extra flag byte: the record begins with the
    // length of the next string.
    Bytes cont4 = Cat({U16s({4}), Str8("next")});
    b.afterSheets = Cat({Record(0x00FC, sst), Record(0x003C, cont1), Record(0x003C, cont2),
                         Record(0x003C, cont3), Record(0x003C, cont4)});
    // Index 99 lies outside the table of four strings. Its cell stays in the row as an empty text.
    b.AddSheet(Cat({LabelSst(0, 0, 0), LabelSst(0, 1, 1), LabelSst(0, 2, 2), LabelSst(0, 3, 3),
                    LabelSst(0, 4, 99)}));
    auto rows = ReadRows(b);
    EXPECT_EQ(rows, (Rows{{"first", "abcdefghijkl", "wxyz", "next", ""}}));
}

// The CONTINUE record starts directly with a string length. A reader that expected a flag byte
// after each record boundary would take the low byte of that length for it and lose "two".
TEST(WorkBook, SstEndingBetweenStringsContinues) {
    BiffBuilder b;
    Bytes sst = Cat({U32(2), U32(2), U16s({3}), Str8("one")});
    b.afterSheets = Cat({Record(0x00FC, sst), Record(0x003C, Cat({U16s({3}), Str8("two")}))});
    b.AddSheet(Cat({LabelSst(0, 0, 0), LabelSst(0, 1, 1)}));
    EXPECT_EQ(ReadRows(b), (Rows{{"one", "two"}}));
}

// The text depends on the record kind as well as on the XF: 45000 under XF 1 shows as "2023.03"
// from an RK record but stays "45000" from a NUMBER record.
TEST(WorkBook, CellTextsByKind) {
    BiffBuilder b;
    // XF 0 general, XF 1 date format 14, XF 2 user format 164, XF 3 format 165
    // (no FORMAT record), XF 4 format 20 (a time, not in the date list), XF 5 to 8
    // user formats that are no dates and the built-in percentage 9.
    b.globals = Cat({Xf(0), Xf(14), Xf(164), Xf(165), Xf(20), Xf(166), Xf(167), Xf(9), Xf(168),
                     FormatRec(164, "yyyy-mm-dd hh:mm"), FormatRec(166, "General"),
                     FormatRec(167, "0.0%"), FormatRec(168, "\"Total \"0")});
    b.afterSheets = Sst({"shared"});
    // An RK integer sits in the upper 30 bits, with bit 0x02 marking it as an integer; setting bit
    // 0x01 as well divides by 100. So 1234 with both bits shows 12.34, and -5 becomes 0xFFFFFFEE,
    // which an arithmetic shift right by 2 turns back into -5.
    auto rkInt = [](int32_t v) { return static_cast<uint32_t>(v) << 2 | 0x02; };
    // Keeps the upper half of the double, whose two lowest bits serve as RK flags. Use only values
    // that need no bits below that, such as 1.5, which is 0x3FF80000.
    auto rkFloat = [](double v) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(v) >> 32); };
    struct Case {
        const char* what;
        Bytes record;
        std::string want;
    };
    // The range is the single cell A1. The length of "D" counts characters with the closing null,
    // hence 2; the length of "U" counts bytes, hence 4. The strings are built with explicit
    // lengths because a plain literal would end at the null. The nulls do not show in the expected
    // "D(U)".
    Bytes hlink = Cat({U16s({0, 0, 0, 0}), Bytes(20, 0), U32(0x17), U32(2),
                       dlp::testing::Utf16(std::string("D\0", 2)),
                       Bytes{0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA,
                             0x00, 0x4B, 0xA9, 0x0B},
                       U32(4), dlp::testing::Utf16(std::string("U\0", 2))});
    Case cases[] = {
        {"rk -5", Rk(0, 0, 0, rkInt(-5)), "-5"},
        {"rk 1234 divided", Rk(0, 0, 0, rkInt(1234) | 0x01), "12.34"},
        {"rk float 1.5", Rk(0, 0, 0, rkFloat(1.5)), "1.5"},
        {"rk float divided", Rk(0, 0, 0, rkFloat(1.5) | 0x01), "0.015"},
        {"number 0.1", Number(0, 0, 0, 0.1), "0.1"},
        {"number big, no exponent", Number(0, 0, 0, 1e21), "1000000000000000000000"},
        {"number small, no exponent", Number(0, 0, 0, 1.5e-7), "0.00000015"},
        {"number negative", Number(0, 0, 0, -2.5), "-2.5"},
        {"number never a date", Number(0, 0, 1, 45000), "45000"},
        {"rk date 1900 system", Rk(0, 0, 1, rkInt(45000)), "2023.03"},
        {"rk julian branch", Rk(0, 0, 1, rkInt(1)), "1899.12"},
        {"rk user format", Rk(0, 0, 2, rkFloat(45000.5)), "2023-03-15T12:00:00Z"},
        {"rk user format julian", Rk(0, 0, 2, rkFloat(0.75)), "1899-12-30T18:00:00Z"},
        {"rk format without record", Rk(0, 0, 3, rkInt(45000)), "45000"},
        {"rk time format is no date", Rk(0, 0, 4, rkInt(45000)), "45000"},
        {"rk xf beyond the list", Rk(0, 0, 19, rkInt(45000)), "45000"},
        // User formats that are no dates, and percentages, show the number as they do.
        {"rk user format General", Rk(0, 0, 5, rkFloat(1500.25)), "1500.25"},
        {"number user percentage", Number(0, 0, 6, 0.6), "60.0%"},
        {"rk built-in percentage", Rk(0, 0, 7, rkInt(1)), "100%"},
        {"number literal text", Number(0, 0, 8, 5), "Total 5"},
        {"formula number under a percentage", Formula(0, 0, NumberResult(0.4), 6), "40.0%"},
        // A formula shows its cached result (here after 6 + 8 bytes, then the flags,
        // the reserved word and the formula's own bytes).
        {"formula number", Formula(0, 0, NumberResult(42.5)), "42.5"},
        {"formula boolean", Formula(0, 0, Tagged(1, 1)), "TRUE"},
        {"formula error", Formula(0, 0, Tagged(2, 0x07)), "#DIV/0!"},
        {"formula string and its STRING record",
         Cat({Formula(0, 0, Tagged(0, 0)), Record(0x0207, Cat({U16s({4}), Str8("plan")}))}),
         "plan"},
        {"formula empty string", Formula(0, 0, Tagged(3, 0)), ""},
        {"STRING record without a formula",
         Cat({Record(0x0207, Cat({U16s({1}), Str8("x")})), LabelSst(0, 0, 0)}), "shared"},
        {"label", Record(0x0204, Cat({U16s({0, 0, 0, 5}), Str8("label")})), "label"},
        {"blank", Record(0x0201, U16s({0, 0, 0})), ""},
        {"url hyperlink replaces the cell", Cat({LabelSst(0, 0, 0), Record(0x01B8, hlink)}),
         "D(U)"},
        {"labelsst", LabelSst(0, 0, 0), "shared"},
        {"labelsst index outside the table", LabelSst(0, 0, 7), ""},
    };
    // Each case adds its sheet to a fresh copy of the builder, so the globals and shared strings
    // are common but no earlier sheet is left in. Exactly one row with one cell must come out,
    // even for a blank cell.
    for (const auto& c : cases) {
        BiffBuilder one = b;
        one.AddSheet(c.record);
        EXPECT_EQ(ReadRows(one), (Rows{{c.want}})) << c.what;
    }
}

// Day 45000 is 2023-03-15 in the 1900 system. The 1904 system starts 1,462 days later, which leads
// to 2027-03-16.
TEST(WorkBook, DateSystem1904IsFourYearsAndADayLater) {
    BiffBuilder b;
    b.globals =
        Cat({Record(0x0022, U16s({1})), Xf(0), Xf(14), Xf(164), FormatRec(164, "yyyy-mm-dd")});
    b.afterSheets = Sst({"s"});
    // The same day is shown under built-in format 14 as year and month, and under the user format
    // as a full timestamp.
    b.AddSheet(Cat({Rk(0, 0, 1, 45000u << 2 | 2), Rk(0, 1, 2, 45000u << 2 | 2)}));
    EXPECT_EQ(ReadRows(b), (Rows{{"2027.03", "2027-03-16T00:00:00Z"}}));
}

TEST(WorkBook, MultiColumnCellsAndRowPlacement) {
    BiffBuilder b;
    b.afterSheets = Sst({"s"});
    // One record covers several columns: row 1 from column 1, then pairs of XF and RK value, then
    // the last column, 2. The values are the integers 7 and 8.
    Bytes mulrk =
        Cat({U16s({1, 1}), U16s({0}), U32(7u << 2 | 2), U16s({0}), U32(8u << 2 | 2), U16s({2})});
    // Blank cells in row 3, columns 0 to 2: row, first column, three XF indexes, last column.
    Bytes mulblank = Cat({U16s({3, 0, 0, 0, 0, 2})});
    b.AddSheet(
        Cat({RowRec(0), Record(0x00BD, mulrk), Record(0x00BE, mulblank), LabelSst(3, 4, 0)}));
    // Rows are placed by their number. Row 0 has a ROW record but no cells and row 2 has no record
    // at all, and both come out empty. In row 3 column 3 is a gap, filled so that "s" lands at
    // index 4.
    EXPECT_EQ(ReadRows(b), (Rows{{}, {"", "7", "8"}, {}, {"", "", "", "", "s"}}));
}

TEST(WorkBook, ReadAllCellsStopsAtTheMaximum) {
    BiffBuilder b;
    b.afterSheets = Sst({"a", "b", "c", "d", "e", "f"});
    b.AddSheet(Cat({LabelSst(0, 0, 0), LabelSst(1, 0, 1), LabelSst(2, 0, 2)}));
    b.AddSheet(Cat({LabelSst(0, 0, 3), LabelSst(1, 0, 4), LabelSst(2, 0, 5)}));
    EXPECT_EQ(ReadRows(b, 2), (Rows{{"a"}, {"b"}}));
    // The limit runs on from sheet to sheet: three rows come from the first sheet and one from the
    // second.
    EXPECT_EQ(ReadRows(b, 4), (Rows{{"a"}, {"b"}, {"c"}, {"d"}}));
    // A sheet listed twice (hidden and chart sheets alike) is read each time.
    b.sheetOf.push_back(0);
    EXPECT_EQ(ReadRows(b).size(), 9u);
}

TEST(WorkBook, WithoutSharedStringsCellsAreStillRead) {
    struct Case {
        const char* what;
        Bytes sst;
    };
    Case cases[] = {
        {"no SST", {}},
        {"empty SST", Record(0x00FC, Cat({U32(0), U32(0)}))},
    };
    for (const auto& c : cases) {
        BiffBuilder b;
        b.afterSheets = c.sst;
        // The RK value 6 is the integer 1 (1 << 2 with the integer bit). Column 1 of row 0 and
        // column 0 of row 1 have no record and are filled with empty texts.
        b.AddSheet(Cat({Number(0, 0, 0, 1), Number(0, 2, 0, 3), Rk(1, 1, 0, 6)}));
        auto wb = OpenBytes(WorkbookFile(b.Build()));
        ASSERT_TRUE(wb);
        // A workbook of numbers only: its cells all the same; the workbook says it
        // has no shared strings.
        EXPECT_EQ((*wb)->ReadAllCells(999999), (Rows{{"1", "", "3"}, {"", "1"}})) << c.what;
        EXPECT_EQ((*wb)->Messages(), std::vector<std::string>{kNoSstText}) << c.what;
    }
}

TEST(WorkBook, SharedStringTablesOfAnySize) {
    // 70,000 strings referred to 140,000 times (LibreOffice writes such tables
    // for workbooks of a few MB): SST and CONTINUE records of at most 8,224 bytes.
    constexpr uint32_t kStrings = 70000;
    std::vector<Bytes> records;
    // The first count is the references, twice the strings, so it must not be taken for the size
    // of the table.
    Bytes body = Cat({U32(2 * kStrings), U32(kStrings)});
    for (uint32_t i = 0; i < kStrings; ++i) {
        std::string text = "s" + std::to_string(i);
        Bytes one = Cat({U16s({static_cast<uint16_t>(text.size())}), Str8(text)});
        // The record is closed before a string that would pass the limit, so no string is cut and
        // each CONTINUE starts with a whole one.
        if (body.size() + one.size() > 8224) {
            records.push_back(std::move(body));
            // A vector that has been moved from holds unspecified contents, so it is cleared
            // before it is filled again.
            body.clear();
        }
        body.insert(body.end(), one.begin(), one.end());
    }
    records.push_back(std::move(body));
    BiffBuilder b;
    for (size_t i = 0; i < records.size(); ++i)
        b.afterSheets = Cat({b.afterSheets, Record(i == 0 ? 0x00FC : 0x003C, records[i])});
    // Indexes 65536 and 69999 need more than 16 bits; cut to 16, 65536 would become 0 and show
    // "s0". The last index is one past the end and gives an empty text without a message.
    b.AddSheet(Cat({LabelSst(0, 0, 69999), LabelSst(1, 0, 65536), LabelSst(2, 0, 0),
                    LabelSst(3, 0, kStrings)}));
    auto wb = OpenBytes(WorkbookFile(b.Build()));
    ASSERT_TRUE(wb);
    EXPECT_EQ((*wb)->ReadAllCells(999999), (Rows{{"s69999"}, {"s65536"}, {"s0"}, {""}}));
    EXPECT_TRUE((*wb)->Messages().empty());
}

// Both counts claim over four billion strings while the data holds one. The table must grow with
// the strings read, not be sized from the count.
TEST(WorkBook, AnSstAnnouncingMoreStringsThanItHoldsCostsOnlyWhatItHolds) {
    BiffBuilder b;
    b.afterSheets = Record(0x00FC, Cat({U32(0xFFFFFFFF), U32(0xFFFFFFFF), U16s({1}), Str8("x")}));
    // The second index is within the announced count but beyond the strings held, so the bounds
    // check has to use the real size.
    b.AddSheet(Cat({LabelSst(0, 0, 0), LabelSst(0, 1, 0xFFFFFFFE)}));
    auto wb = OpenBytes(WorkbookFile(b.Build()));
    ASSERT_TRUE(wb);
    EXPECT_EQ((*wb)->ReadAllCells(10), (Rows{{"x", ""}}));
    ASSERT_TRUE((*wb)->sst);
    EXPECT_EQ((*wb)->sst->size(), 1u);
}

TEST(WorkBook, EncryptedWorkbookHasNoSheets) {
    BiffBuilder b;
    // Record 0x002F in the globals marks the workbook as encrypted. Its sheet is then not listed,
    // and the message gives the reason.
    b.globals = Record(0x002F, Bytes(54, 0));
    b.afterSheets = Sst({"s"});
    b.AddSheet(LabelSst(0, 0, 0));
    auto wb = OpenBytes(WorkbookFile(b.Build()));
    ASSERT_TRUE(wb);
    EXPECT_TRUE((*wb)->sheets.empty());
    EXPECT_TRUE((*wb)->ReadAllCells(10).empty());
    EXPECT_EQ((*wb)->Messages(), std::vector<std::string>{kEncryptedText});
}

TEST(WorkBook, SheetWithoutEofKeepsItsRowsAndNotesTheError) {
    BiffBuilder b;
    b.afterSheets = Sst({"kept"});
    // The stream now runs out while the sheet is being read. The row read before that is kept, and
    // the message names the sheet with the error.
    b.sheetEof = false;
    b.AddSheet(LabelSst(0, 0, 0));
    auto wb = OpenBytes(WorkbookFile(b.Build()));
    ASSERT_TRUE(wb);
    const dlp::ConsoleCapture console;
    auto rows = (*wb)->ReadAllCells(999999);
    // Nothing is printed: the caller prints the messages under its debug switch.
    EXPECT_EQ(console.Stdout(), "");
    EXPECT_EQ(rows, (Rows{{"kept"}}));
    EXPECT_EQ((*wb)->Messages(),
              std::vector<std::string>{std::string(kSheetReadText) + "Sheet0: EOF"});
}

TEST(WorkBook, WorkbookWithoutSheetsSaysSo) {
    BiffBuilder b;
    // With shared strings present, the missing sheets are the one thing left to report.
    b.afterSheets = Sst({"s"});
    auto wb = OpenBytes(WorkbookFile(b.Build()));
    ASSERT_TRUE(wb);
    EXPECT_TRUE((*wb)->ReadAllCells(10).empty());
    EXPECT_EQ((*wb)->Messages(), std::vector<std::string>{kNoSheetsText});
}

TEST(WorkBook, Biff5WorkbookLabelsAreRead) {
    BiffBuilder b;
    // BIFF5 has no shared-string table: its labels hold their text.
    b.AddSheet(Record(0x0204, Cat({U16s({0, 0, 0, 3}), Latin("abc")})));
    // The stream opens with the BOF record. Its type and length take 4 bytes, so the version is at
    // offsets 4 and 5, low byte first.
    Bytes stream = b.Build();
    stream[4] = 0x00, stream[5] = 0x05;  // BOF version 0x0500
    auto wb = OpenBytes(WorkbookFile(stream));
    ASSERT_TRUE(wb);
    EXPECT_TRUE((*wb)->Is5ver);
    EXPECT_EQ((*wb)->ReadAllCells(10), (Rows{{"abc"}}));
}

TEST(WorkBook, OpenErrors) {
    BiffBuilder b;
    b.AddSheet({});
    // A valid compound file, but without a stream under a workbook name.
    auto noWorkbook = WorkbookFile(b.Build(), "Other");
    auto wb = OpenBytes(noWorkbook);
    EXPECT_FALSE(wb);
    // 600 bytes are more than the 512-byte header of a compound file, so it is the content that is
    // refused, not the length.
    auto notOle = OpenBytes(Bytes(600, 0x41));
    ASSERT_FALSE(notOle);
    EXPECT_EQ(notOle.error().message, "not an excel file");
    auto missing = Open("/nonexistent.xls", "utf-8");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "open /nonexistent.xls: no such file or directory");
    // "Book" is accepted as the workbook stream's name too.
    BiffBuilder s;
    s.afterSheets = Sst({"x"});
    s.AddSheet(LabelSst(0, 0, 0));
    auto book = OpenBytes(WorkbookFile(s.Build(), "Book"));
    ASSERT_TRUE(book);
    EXPECT_EQ((*book)->ReadAllCells(5), (Rows{{"x"}}));
}

// One short record claims 65,536 rows of 256 columns, about 16.8 million cells, and the sheet is
// listed 21 times. Reading has to end by the work counter, with a single message however many
// sheets are left.
TEST(WorkBook, HugeRangesStopAtTheWorkBudget) {
    BiffBuilder b;
    b.afterSheets = Sst({"s"});
    Bytes hlink = Cat({U16s({0, 0xFFFF, 0, 0xFF}), Bytes(20, 0), U32(0)});
    b.AddSheet(Record(0x01B8, hlink));
    for (int i = 0; i < 20; ++i) b.sheetOf.push_back(0);
    auto wb = OpenBytes(WorkbookFile(b.Build()));
    ASSERT_TRUE(wb);
    const dlp::ConsoleCapture console;
    auto rows = (*wb)->ReadAllCells(999999);
    EXPECT_EQ(console.Stdout(), "");
    EXPECT_EQ((*wb)->Messages(), std::vector<std::string>{kWorkBudgetText});
    EXPECT_LT(rows.size(), 21u * 65536);
    // The budget is a fixed floor plus an allowance for each input byte, so a small file cannot
    // earn much work by claiming a large range.
    EXPECT_LE((*wb)->WorkDone(), kWorkBudgetFloor + kWorkBudgetPerInputByte * (*wb)->inputSize);
}

TEST(WorkBook, LibreOfficeWorkbook) {
    auto wb = Open(DLP_FIXTURES_DIR "/office/cells.xls", "utf-8");
    ASSERT_TRUE(wb) << wb.error().message;
    auto rows = (*wb)->ReadAllCells(999999);
    // Stops the test here on a wrong count, since the lines below index rows directly.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Name", "City", "Amount"}));
    EXPECT_EQ(rows[2][0], "Bob");
    EXPECT_EQ(rows[3][1], "Tokyo");
}

TEST(WorkBook, NumbersShowTheLiteralTextOfTheirFormat) {
    auto wb = Open(DLP_FIXTURES_DIR "/doctotext/literal-formats.xls", "utf-8");
    ASSERT_TRUE(wb) << wb.error().message;
    auto rows = (*wb)->ReadAllCells(999999);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"机密5", "12.5 kg", "机密7.25", "¥1234.5"}));
}

// Around receives the number as finished text and only adds the literals: "0.0\" kg\"" leaves "5"
// without a decimal. The first section of a code decides, so the brackets of the negative section
// do not appear in "$3". A code without a placeholder, such as "\"Secret\"", shows its text in
// place of the number.
TEST(FormatAffixes, LiteralTextAroundTheNumber) {
    const struct {
        const char* code;
        const char* number;
        const char* shown;  // nullptr: the format is no literal text around a number
    } cases[] = {
        {"\"机密\"0", "5", "机密5"},
        {"0.0\" kg\"", "5", "5 kg"},
        {"\\S\\N0", "7", "SN7"},
        {"$#,##0.00_);[Red]($#,##0.00)", "3", "$3"},
        {"[$¥-804]#,##0.00", "3", "¥3"},
        {"#\" \"?/?\" parts\"", "2", "2 parts"},  // the space between placeholders is dropped
        {"\"机密\"@", "x", "机密x"},
        {"\"Secret\"", "5", "Secret"},
        {"0元", "5", "5元"},
        {"General", "5", nullptr},
        {"0.00", "5", nullptr},
        {"0.00E+00\" m\"", "5", nullptr},
        {"yyyy\"年\"m\"月\"", "5", nullptr},
        {"[h]\" hours\"", "5", nullptr},
    };
    for (const auto& c : cases) {
        const FormatAffixes affixes = AffixesOf(c.code);
        if (c.shown == nullptr) {
            // A code drops out in either of two ways: it has no literal text, or it is a date or
            // exponent format, even when it carries text as "[h]\" hours\"" does.
            EXPECT_TRUE(!affixes.HasText() || affixes.datesOrExponent) << c.code;
            // The comparison below would read a null pointer as a string.
            continue;
        }
        EXPECT_FALSE(affixes.datesOrExponent) << c.code;
        EXPECT_EQ(affixes.Around(c.number), c.shown) << c.code;
    }
}

}  // namespace
}  // namespace dlp::xls
