// Workbooks whose compound file or records are made to cost: a stream that
// loops on one sector, sheets listed thousands of times at far positions, a
// large workbook in the mini stream, a stream stored in pieces. Each ends with
// its result, says what it gave up on, prints nothing, and reads its input once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/ConsoleLine.hpp"
#include "ole2/CountingSource.hpp"
#include "ole2/Damage.hpp"
#include "support/PeerTools.hpp"
#include "support/ScratchDir.hpp"
#include "xls/BiffBuilder.hpp"
#include "xls/WorkBook.hpp"

namespace dlp::xls {
namespace {

using namespace dlp::xls::testing;
using dlp::ole2::testing::CountingSource;
using dlp::testing::CompoundFileBuilder;
using dlp::testing::PutLe32;
using Rows = std::vector<std::vector<std::string>>;

Bytes BoundSheet(uint32_t pos, const std::string& name) {
    return Record(0x0085, Cat({U32(pos), {0, 0}, {static_cast<uint8_t>(name.size())}, Str8(name)}));
}

struct Read {
    std::shared_ptr<CountingSource> source;
    std::unique_ptr<WorkBook> wb;
    Rows rows;
    std::string printed;
};

Read ReadCounted(Bytes file) {
    Read r;
    r.source = std::make_shared<CountingSource>(std::move(file));
    const dlp::ConsoleCapture console;
    auto wb = OpenReader(r.source, "utf-8");
    if (wb) r.rows = (*wb)->ReadAllCells(999999);
    r.printed = console.Stdout();
    EXPECT_TRUE(wb) << wb.error().message;
    if (wb) r.wb = std::move(*wb);
    return r;
}

// One sector of BOUNDSHEETs pointing at the stream's start, linked to itself,
// under a FAT of 109 copies of one sector: followed to the table's length, the
// stream would be 109 * 128 copies of that sector, its sheets hundreds of
// thousands (a 2 KB file that took 39 s and printed 572,032 lines).
Bytes LoopingWorkbook() {
    Bytes stream = Bof(0x0005);
    while (stream.size() + BoundSheet(0, "S").size() <= 512)
        stream = Cat({stream, BoundSheet(0, "S")});
    stream.resize(512, 0);
    CompoundFileBuilder b(0);
    auto file = b.Add("Workbook", stream).Build();
    uint32_t first = b.streamStart["Workbook"];
    PutLe32(file, CompoundFileBuilder::FatEntryOffset(first), first);
    PutLe32(file, dlp::ole2::testing::EntryOffset(b.dirStart, 1) + 120, 64u << 20);  // its size
    return dlp::ole2::testing::WithRepeatedFat(std::move(file));
}

TEST(HostileWorkbooks, StreamLoopingOnOneSectorIsReadOnce) {
    Bytes file = LoopingWorkbook();
    const size_t fileSize = file.size();
    Read r = ReadCounted(std::move(file));
    ASSERT_TRUE(r.wb);
    EXPECT_EQ(r.printed, "");
    EXPECT_TRUE(r.rows.empty());
    size_t sheets = (512 - Bof(0x0005).size()) / BoundSheet(0, "S").size();
    EXPECT_EQ(r.wb->sheets.size(), sheets);
    auto messages = r.wb->Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], std::string(kStreamBrokenText) + ole2::kChainLoopsText);
    EXPECT_LE(messages.size(), kMaxMessages + 1);
    // The header, the 109 FAT sectors, the directory and the stream's one sector.
    EXPECT_LE(r.source->bytesRead, 112u * 512);
    EXPECT_LE(r.wb->WorkDone(), 64 * fileSize);
}

TEST(HostileWorkbooks, ManySheetsAtFarPositionsCostOneStepEach) {
    constexpr uint32_t kSheets = 20000;
    Bytes stream = Bof(0x0005);
    auto append = [&](const Bytes& more) { stream.insert(stream.end(), more.begin(), more.end()); };
    for (uint32_t i = 0; i < kSheets; ++i) append(BoundSheet(0x7FFFFF00u + i, "F"));
    // And as many sheets again at the very end of the stream: its last EOF.
    size_t lastEof = stream.size() + kSheets * BoundSheet(0, "E").size() + Eof().size();
    for (uint32_t i = 0; i < kSheets; ++i) append(BoundSheet(static_cast<uint32_t>(lastEof), "E"));
    stream = Cat({stream, Eof(), Bof(0x0010), Eof()});
    lastEof += Bof(0x0010).size();
    ASSERT_EQ(stream.size(), lastEof + Eof().size());
    const size_t streamSize = stream.size();
    Read r = ReadCounted(CompoundFileBuilder(0).Add("Workbook", stream).Build());
    ASSERT_TRUE(r.wb);
    EXPECT_EQ(r.printed, "");
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.wb->sheets.size(), 2u * kSheets);
    auto messages = r.wb->Messages();
    ASSERT_EQ(messages.size(), kMaxMessages + 1);
    EXPECT_EQ(messages[0], std::string(kSheetReadText) + "F: EOF");
    EXPECT_EQ(messages.back(),
              "xls: 另有" + std::to_string(kSheets - kMaxMessages) + "条消息未显示");
    // The stream is read from the file once; each sheet costs a constant.
    EXPECT_LE(r.source->bytesRead, streamSize + 16 * 512);
    EXPECT_LE(r.wb->WorkDone(), streamSize + 2 * kSheets * 3 * 64);
}

TEST(HostileWorkbooks, LargeWorkbookInTheMiniStreamIsReadOnce) {
    // A header cutoff of 4 MiB puts a workbook of about 300 KB in the mini stream.
    BiffBuilder b;
    b.afterSheets = Record(0x00FC, [] {
        Bytes body = Cat({U32(100), U32(100)});
        for (int i = 0; i < 100; ++i) {
            std::string s = "w" + std::to_string(i);
            body = Cat({body, U16s({static_cast<uint16_t>(s.size())}), Str8(s)});
        }
        return body;
    }());
    Bytes cells;
    for (uint16_t row = 0; row < 10000; ++row)
        for (uint16_t col = 0; col < 2; ++col) {
            Bytes cell = LabelSst(row, col, (row + col) % 100u);
            cells.insert(cells.end(), cell.begin(), cell.end());
        }
    b.AddSheet(cells);
    Bytes stream = b.Build();
    auto file = CompoundFileBuilder(4u << 20).Add("Workbook", stream).Build();
    const size_t fileSize = file.size();
    Read r = ReadCounted(std::move(file));
    ASSERT_TRUE(r.wb);
    EXPECT_EQ(r.printed, "");
    ASSERT_EQ(r.rows.size(), 10000u);
    EXPECT_EQ(r.rows[0], (std::vector<std::string>{"w0", "w1"}));
    EXPECT_EQ(r.rows[9999], (std::vector<std::string>{"w99", "w0"}));
    EXPECT_TRUE(r.wb->Messages().empty());
    // Every byte of the file at most once, one positioning per mini sector.
    EXPECT_LE(r.source->bytesRead, fileSize);
    EXPECT_LE(r.source->seeks, stream.size() / 64 + 64);
}

TEST(HostileWorkbooks, StreamStoredInPiecesReadsWhole) {
    BiffBuilder b;
    b.afterSheets =
        Record(0x00FC, Cat({U32(2), U32(2), U16s({5}), Str8("first"), U16s({4}), Str8("last")}));
    Bytes cells;
    for (uint16_t row = 0; row < 3000; ++row) {
        Bytes cell = Number(row, 0, 0, row);
        cells.insert(cells.end(), cell.begin(), cell.end());
    }
    b.AddSheet(Cat({LabelSst(0, 1, 0), cells}));
    b.AddSheet(LabelSst(0, 0, 1));
    CompoundFileBuilder fb(0);
    auto file = fb.Add("Workbook", b.Build()).Build();
    dlp::ole2::testing::FragmentStream(file, fb.dirStart, 1);
    Read r = ReadCounted(std::move(file));
    ASSERT_TRUE(r.wb);
    ASSERT_EQ(r.rows.size(), 3001u);
    EXPECT_EQ(r.rows[0], (std::vector<std::string>{"0", "first"}));
    EXPECT_EQ(r.rows[2999], (std::vector<std::string>{"2999"}));
    EXPECT_EQ(r.rows[3000], (std::vector<std::string>{"last"}));
    EXPECT_TRUE(r.wb->Messages().empty());
}

TEST(HostileWorkbooks, GivingUpIsPrintedUnderTheDebugSwitchOnly) {
    const std::string tool = std::string(DLP_BINARY_DIR) + "/dlp-extract";
    const char* ci = std::getenv("CI");
    if (!std::filesystem::exists(tool)) {
        if (ci && std::string(ci) == "true") FAIL() << tool << " is not built";
        GTEST_SKIP() << tool << " is not built (build the whole tree)";
    }
    const dlp::test::ScratchDir dir;
    const Bytes file = LoopingWorkbook();
    const std::string path = dir.File(
        "looping.xls", std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    auto quiet = dlp::testing::RunCommandStatus("env -u DEBUG '" + tool + "' '" + path + "'");
    auto debug = dlp::testing::RunCommandStatus("env DEBUG=1 '" + tool + "' '" + path + "'");
    EXPECT_EQ(quiet.status, 0);
    // Quietly, only the sheets' names (no cell is read).
    EXPECT_EQ(quiet.out.find_first_not_of("S\n"), std::string::npos) << quiet.out;
    EXPECT_EQ(debug.status, 0);
    EXPECT_NE(debug.out.find(std::string(kStreamBrokenText) + ole2::kChainLoopsText + "\n"),
              std::string::npos)
        << debug.out;
    EXPECT_LE(std::count(debug.out.begin(), debug.out.end(), '\n'),
              40 + std::count(quiet.out.begin(), quiet.out.end(), '\n'));
}

}  // namespace
}  // namespace dlp::xls
