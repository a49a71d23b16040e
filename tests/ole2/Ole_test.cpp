/*
 * Builds small compound files in memory, overwrites chosen header, FAT or directory fields, and
 * checks what the OLE reader returns or refuses. Open loads the sector tables, so damage to those
 * shows up there. ListDir then walks the directory chain, and entry 0 of its result, the root, is
 * handed to OpenFile or ReadStream along with the entry wanted, because small streams live inside
 * the root's mini stream. The later group puts a counting source beneath the reader, so it also
 * checks how much is read from the file and not just which bytes come back.
 */
#include "ole2/Ole.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "ole2/CountingSource.hpp"
#include "ole2/Damage.hpp"
#include "ole2/SeekableMemorySource.hpp"
#include "support/CompoundFileBuilder.hpp"

namespace dlp::ole2 {
namespace {

using dlp::testing::CompoundFileBuilder;
using dlp::testing::PutLe16;
using dlp::testing::PutLe32;

// The i / 251 term keeps sectors apart. With i * 7 alone the bytes repeat every 256, so each
// 512-byte sector would look the same and a read from the wrong sector would pass. With it, offset
// 512 gives seed + 3584 + 2, which is seed + 2 as a byte, against seed at offset 0.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return v;
}

struct Opened {
    std::vector<uint8_t> bytes;
    std::unique_ptr<Ole> ole;
};

// The source gets a span, which does not own its bytes. Callers hold the vector in a variable that
// outlives the returned Ole; keep it that way.
Result<std::unique_ptr<Ole>> OpenBytes(const std::vector<uint8_t>& bytes) {
    return Open(std::make_shared<SeekableMemorySource>(std::span<const uint8_t>(bytes)));
}

// Makes a single Read and trims the buffer to the count delivered, so a short read shows up as a
// size mismatch when compared. The size matters: a stream reader does not stop at the stream's
// length by itself.
std::vector<uint8_t> ReadAll(StreamReader& s, size_t size) {
    std::vector<uint8_t> out(size);
    ReadResult r = s.Read(out);
    out.resize(r.count);
    return out;
}

TEST(Ole, RejectsWrongSignatureOrByteOrder) {
    auto good = CompoundFileBuilder().Add("A", Pattern(5000, 1)).Build();
    // The undamaged file has to open first, so that the refusals below can only come from the
    // field changed in each copy.
    ASSERT_TRUE(OpenBytes(good));
    auto badSig = good;
    badSig[3] = 0;
    auto badOrder = good;
    // Stores the bytes FF FE, the reverse of the FE FF mark that a little-endian compound file
    // carries. The ten zero bytes in the list below are shorter than a header and must end in the
    // same message.
    PutLe16(badOrder, 28, 0xFEFF);
    for (const auto& bytes : {badSig, badOrder, std::vector<uint8_t>(10, 0)}) {
        auto ole = OpenBytes(bytes);
        ASSERT_FALSE(ole);
        EXPECT_EQ(ole.error().message, "not an excel file");
    }
}

TEST(Ole, ListsEntriesAndReadsRegularAndSmallStreams) {
    // The two sizes fall on either side of the small-stream cutoff: 5000 bytes go to regular
    // sectors, 100 bytes to 64-byte mini sectors.
    auto big = Pattern(5000, 3), small = Pattern(100, 9);
    auto bytes = CompoundFileBuilder().Add("Big", big).Add("Small", small).Build();
    auto ole = OpenBytes(bytes);
    ASSERT_TRUE(ole) << ole.error().message;
    auto files = (*ole)->ListDir();
    ASSERT_TRUE(files) << files.error().message;
    // The root entry counts too and comes first, so streams start at index 1 in the order they
    // were added.
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ((*files)[0].Name(), "Root Entry");
    EXPECT_EQ((*files)[1].Name(), "Big");
    EXPECT_EQ((*files)[2].Name(), "Small");

    auto bigStream = (*ole)->OpenFile((*files)[1], &(*files)[0]);
    ASSERT_TRUE(bigStream);
    EXPECT_EQ(ReadAll(**bigStream, big.size()), big);

    auto smallStream = (*ole)->OpenFile((*files)[2], &(*files)[0]);
    ASSERT_TRUE(smallStream);
    EXPECT_EQ(ReadAll(**smallStream, small.size()), small);

    // A small stream needs the root entry that holds the mini stream.
    auto orphan = (*ole)->OpenFile((*files)[2], nullptr);
    EXPECT_FALSE(orphan);
}

TEST(Ole, ReadRunsIntoTheSlackOfTheLastSectorAndThenEnds) {
    // 4100 is 8 * 512 + 4, so the ninth sector holds four bytes of data and 508 of slack.
    auto data = Pattern(4100, 5);  // 9 sectors, the last one mostly slack
    auto bytes = CompoundFileBuilder().Add("S", data).Build();
    auto ole = OpenBytes(bytes);
    ASSERT_TRUE(ole);
    auto files = (*ole)->ListDir();
    ASSERT_TRUE(files);
    auto s = (*ole)->OpenFile((*files)[1], &(*files)[0]);
    ASSERT_TRUE(s);
    std::vector<uint8_t> buf(10000);
    ReadResult r = (*s)->Read(buf);
    // End can come together with bytes, so a caller must use the count before acting on the state.
    EXPECT_EQ(r.state, IoState::End);
    // 9 * 512 is 4608, which is 508 more than the stream's length. Cutting the result to the
    // entry's size is left to the caller.
    EXPECT_EQ(r.count, 9u * 512);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
    EXPECT_EQ((*s)->Read(buf).count, 0u);
}

TEST(Ole, SeekMovesFromTheStartOrForwardFromTheCurrentPosition) {
    auto data = Pattern(3000, 11);
    for (uint32_t cutoff : {0u, 4096u}) {  // regular sectors, then mini sectors
        auto bytes = CompoundFileBuilder(cutoff).Add("S", data).Build();
        auto ole = OpenBytes(bytes);
        ASSERT_TRUE(ole);
        auto files = (*ole)->ListDir();
        ASSERT_TRUE(files);
        auto s = (*ole)->OpenFile((*files)[1], &(*files)[0]);
        ASSERT_TRUE(s);
        struct Step {
            int64_t distance;
            Whence whence;
            size_t expectAt;
        };
        // The steps share one reader, and each check reads four bytes, which moves the position
        // on. After 1500 the reader stands at 1504, so 10 from there is 1514; after 512 it stands
        // at 516, so 64 more is 580. Whence::End also counts forward from the current position:
        // 580 + 4 + 2000 = 2584. Reordering the steps changes the expected offsets.
        const Step steps[] = {{1500, Whence::Start, 1500}, {10, Whence::Current, 1514},
                              {0, Whence::Start, 0},       {512, Whence::Start, 512},
                              {64, Whence::Current, 580},  {2000, Whence::End, 2584}};
        uint8_t four[4];
        for (const auto& st : steps) {
            ASSERT_TRUE((*s)->Seek(st.distance, st.whence));
            ASSERT_EQ((*s)->Read(four).count, 4u) << cutoff << " " << st.expectAt;
            EXPECT_TRUE(std::equal(four, four + 4, data.begin() + st.expectAt))
                << cutoff << " " << st.expectAt;
        }
        // Going back is possible from the start only, as the step from 1518 to 0 does; a negative
        // distance from the current position is refused.
        EXPECT_FALSE((*s)->Seek(-1, Whence::Current));
    }
}

TEST(Ole, SectorSizeFieldIsIgnored) {
    auto data = Pattern(5000, 2);
    auto bytes = CompoundFileBuilder().Add("S", data).Build();
    PutLe16(bytes, 30, 12);  // claims 4096-byte sectors
    // Claims 512-byte mini sectors. The layout itself still uses 512 and 64, so the read at the
    // end works only if both fields are disregarded.
    PutLe16(bytes, 32, 9);
    auto ole = OpenBytes(bytes);
    ASSERT_TRUE(ole);
    EXPECT_EQ((*ole)->Lsector, 512u);
    EXPECT_EQ((*ole)->Lssector, 64u);
    auto files = (*ole)->ListDir();
    ASSERT_TRUE(files);
    auto s = (*ole)->OpenFile((*files)[1], &(*files)[0]);
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadAll(**s, data.size()), data);
}

TEST(Ole, DirectoryStopsAtTheFirstEmptyEntry) {
    auto bytes = CompoundFileBuilder()
                     .Add("One", Pattern(10, 1))
                     .AddEmptyEntry()
                     .Add("Three", Pattern(10, 3))
                     .Build();
    auto ole = OpenBytes(bytes);
    ASSERT_TRUE(ole);
    auto files = (*ole)->ListDir();
    ASSERT_TRUE(files);
    // The root and "One". "Three" lies behind the empty entry and is not listed, although its
    // entry is intact.
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[1].Name(), "One");
}

TEST(Ole, NameSizeOutsideItsRangeIsAnError) {
    for (uint16_t bsize : {uint16_t{0}, uint16_t{1}, uint16_t{68}, uint16_t{0xFFFF}}) {
        CompoundFileBuilder b;
        auto bytes = b.Add("One", Pattern(10, 1)).Add("Two", Pattern(10, 1)).Build();
        // Directory entries are 128 bytes long with the name size at offset 64. Skipping two
        // entries, the root and "One", lands on the field of "Two".
        PutLe16(bytes, CompoundFileBuilder::SectorOffset(b.dirStart) + 2 * 128 + 64, bsize);
        auto ole = OpenBytes(bytes);
        ASSERT_TRUE(ole);
        auto files = (*ole)->ListDir();
        ASSERT_FALSE(files) << bsize;
        // ListDir fills Files as it goes, so after a failure the member still holds the root and
        // "One" even though the result carries only the error.
        EXPECT_EQ((*ole)->Files.size(), 2u);  // the entries before it are kept
    }
}

TEST(Ole, LoopingOrOutOfTableChainsEndInAnError) {
    auto data = Pattern(5000, 4);
    struct Case {
        const char* what;
        uint32_t link;  // what the stream's third sector points to (0 = its first)
    };
    // The second link is a sector number far beyond the table and the file, but below the values
    // reserved for end and free marks, so it has to be caught by its range.
    for (const Case& c : {Case{"loop", 0}, Case{"outside", 0x00FFFFF0}}) {
        CompoundFileBuilder b;
        auto bytes = b.Add("S", data).Build();
        uint32_t first = b.streamStart["S"];
        // The stream takes ten sectors, so the third is in mid-chain. For the loop the chain
        // becomes first, first+1, first+2, first and so on.
        PutLe32(bytes, CompoundFileBuilder::FatEntryOffset(first + 2),
                c.link == 0 ? first : c.link);
        auto ole = OpenBytes(bytes);
        ASSERT_TRUE(ole);
        auto files = (*ole)->ListDir();
        ASSERT_TRUE(files);
        auto s = (*ole)->OpenFile((*files)[1], &(*files)[0]);
        ASSERT_TRUE(s);
        std::vector<uint8_t> buf(1 << 20);
        ReadResult r;
        size_t total = 0;
        // The cap of 1000 reads lets a reader that never ends reach the checks below instead of
        // hanging the test.
        for (int i = 0; i < 1000 && (r = (*s)->Read(buf)).state == IoState::Ok; ++i)
            total += r.count;
        // A loop is caught on reading; a sector outside the file reads as its end.
        EXPECT_NE(r.state, IoState::Ok) << c.what;
        if (c.link == 0) {
            EXPECT_EQ(r.state, IoState::Failed);
        }
        // Four full buffers of 1 MiB would reach this limit, so at most three may come back as Ok
        // from a stream of 5000 bytes.
        EXPECT_LT(total, 1u << 22) << c.what;
        // A distance of 1 GiB is far past what either chain holds, so positioning has to notice
        // the broken chain as well, not just reading.
        EXPECT_FALSE((*s)->Seek(1 << 30, Whence::Start)) << c.what;
    }
}

TEST(Ole, LoopingDifatChainIsAnError) {
    CompoundFileBuilder b;
    auto bytes = b.Add("S", Pattern(5000, 4)).Build();
    // Make the last data sector a DIFAT sector whose next link is itself.
    uint32_t difat = b.streamStart["S"] + 9;
    size_t at = CompoundFileBuilder::SectorOffset(difat);
    // The first 127 numbers of a DIFAT sector name FAT sectors and the last, at byte 508, links to
    // the next DIFAT sector. With the 127 marked free, the link to itself is what remains to fail
    // on.
    for (size_t i = 0; i < 127; ++i) PutLe32(bytes, at + 4 * i, CompoundFileBuilder::kFree);
    PutLe32(bytes, at + 508, difat);
    PutLe32(bytes, 68, difat);
    auto ole = OpenBytes(bytes);
    ASSERT_FALSE(ole);
    EXPECT_NE(ole.error().message.find("DIFAT"), std::string::npos);
}

TEST(Ole, DifatSectorsExtendTheFatAndAnEndMarkStopsTheTables) {
    CompoundFileBuilder b;
    auto data = Pattern(5000, 6);
    auto bytes = b.Add("S", data).Build();
    // Move the FAT sector's number from the header into a DIFAT sector.
    uint32_t difat = b.streamStart["S"] + 10;
    // The stream fills ten sectors, first to first+9, so this appends one more. Its zero fill
    // matters: behind the end mark written below, each zero would name sector 0, the FAT sector,
    // again.
    bytes.resize(CompoundFileBuilder::SectorOffset(difat) + 512, 0);
    size_t at = CompoundFileBuilder::SectorOffset(difat);
    PutLe32(bytes, at, 0);
    PutLe32(bytes, at + 4, CompoundFileBuilder::kEnd);
    PutLe32(bytes, 44, 0);
    PutLe32(bytes, 68, difat);
    auto ole = OpenBytes(bytes);
    ASSERT_TRUE(ole) << ole.error().message;
    // One FAT sector holds 512 / 4 = 128 links. A larger table would mean that the walk ran past
    // the end mark or took the same sector twice.
    EXPECT_EQ((*ole)->SecID->size(), 128u);
    // No small stream was added, so there is no mini FAT to load.
    EXPECT_TRUE((*ole)->SSecID->empty());
    auto files = (*ole)->ListDir();
    ASSERT_TRUE(files);
    auto s = (*ole)->OpenFile((*files)[1], &(*files)[0]);
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadAll(**s, data.size()), data);
}

}  // namespace
}  // namespace dlp::ole2

namespace dlp::ole2 {
namespace {

using dlp::testing::CompoundFileBuilder;
using dlp::testing::PutLe32;
using testing::CountingSource;
using testing::ReverseChain;
using testing::WithRepeatedFat;

// Works like Pattern with other factors: 512 * 13 is a multiple of 256, so without i / 509 each
// sector would be the same and a chain read in the wrong order would go unnoticed.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13 + i / 509);
    return v;
}

// The source is shared with the Ole so that a test can read the counters while the reader is in
// use. ole is null when opening failed.
struct Counted {
    std::shared_ptr<CountingSource> source;
    std::unique_ptr<Ole> ole;
};

Counted OpenCounted(std::vector<uint8_t> bytes) {
    auto src = std::make_shared<CountingSource>(std::move(bytes));
    auto ole = Open(src);
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and callers check ole before using it.
    EXPECT_TRUE(ole) << ole.error().message;
    return {src, ole ? std::move(*ole) : nullptr};
}

TEST(OleChains, FragmentedStreamsAndDirectoryReadInChainOrder) {
    auto big = Bytes(5000, 1), other = Bytes(3000, 2);
    // A cutoff of 0 puts even the ten-byte pads into regular sectors, so the chains under test all
    // run through the FAT.
    CompoundFileBuilder b(0);
    b.Add("Big", big).Add("Other", other);
    for (int i = 0; i < 5; ++i) b.Add("Pad" + std::to_string(i), Bytes(10, 3));
    auto file = b.Build();
    // Streams are fragmented before the directory is reversed, because b.dirStart is the
    // directory's first sector only until then; afterwards the start is the one written to the
    // header at offset 48.
    testing::FragmentStream(file, b.dirStart, 1);
    testing::FragmentStream(file, b.dirStart, 2);
    // Eight entries: two directory sectors, stored the other way round too.
    PutLe32(file, 48, ReverseChain(file, b.dirStart, 2));
    auto c = OpenCounted(file);
    ASSERT_TRUE(c.ole);
    auto files = c.ole->ListDir();
    ASSERT_TRUE(files) << files.error().message;
    ASSERT_EQ(files->size(), 8u);
    EXPECT_EQ((*files)[1].Name(), "Big");
    // A 512-byte sector holds four entries, so index 7 is in the second directory sector. It is
    // found here only if the chain is followed rather than the order in the file.
    EXPECT_EQ((*files)[7].Name(), "Pad4");
    auto got = c.ole->ReadStream((*files)[1], &(*files)[0]);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, big);
    got = c.ole->ReadStream((*files)[2], &(*files)[0]);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, other);
}

TEST(OleChains, AChainLoopIsCaughtAtItsFirstRepeat) {
    CompoundFileBuilder b(0);
    auto file = b.Add("S", Bytes(10 * 512, 4)).Build();
    uint32_t first = b.streamStart["S"];
    // first .. first+4, then back to first+1.
    PutLe32(file, CompoundFileBuilder::FatEntryOffset(first + 4), first + 1);
    auto c = OpenCounted(file);
    ASSERT_TRUE(c.ole);
    auto files = c.ole->ListDir();
    ASSERT_TRUE(files);
    auto s = c.ole->OpenFile((*files)[1], &(*files)[0]);
    ASSERT_TRUE(s);
    // Opening and listing have read from the source already; the difference from this value is the
    // cost of the stream alone.
    uint64_t before = c.source->bytesRead;
    std::vector<uint8_t> buf(1 << 16);
    ReadResult r = (*s)->Read(buf);
    EXPECT_EQ(r.state, IoState::Failed);
    EXPECT_EQ(r.error.message, kChainLoopsText);
    // Five distinct sectors come before the repeat, and their 2560 bytes are delivered along with
    // the failure. The next check shows that the repeated sector is not fetched again.
    EXPECT_EQ(r.count, 5u * 512);
    EXPECT_EQ(c.source->bytesRead - before, 5u * 512);
    // The broken stream is reported the same way when read whole.
    auto whole = c.ole->ReadStream((*files)[1], &(*files)[0]);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message, kChainLoopsText);
    // Unlike ReadStream, this succeeds on a broken chain: it returns the bytes before the break
    // and puts the error into broken.
    auto part = c.ole->ReadStreamUpToBreak((*files)[1], &(*files)[0]);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->bytes.size(), 5u * 512);
    ASSERT_TRUE(part->broken);
    EXPECT_EQ(part->broken->message, kChainLoopsText);
}

// Sectors that follow each other in the file are read in one call to the source
// beneath; a chain that jumps, or a file that ends inside a run, gives the same
// bytes as a read sector by sector.
TEST(OleChains, RunsOfSectorsAreReadInOneCallEach) {
    struct Case {
        const char* what;
        bool jump;        // the chain goes on at a later sector after its fourth
        size_t cutBytes;  // bytes cut off the end of the file
    };
    const Case cases[] = {
        {"one run", false, 0},
        {"two runs", true, 0},
        {"file ends inside the run", false, 700},
    };
    for (const auto& c : cases) {
        const auto data = Bytes(10 * 512, 5);
        CompoundFileBuilder b(0);
        auto file = b.Add("S", data).Add("Pad", Bytes(2 * 512, 6)).Build();
        const uint32_t first = b.streamStart["S"];
        std::vector<uint8_t> want = data;
        if (c.jump) {
            // The first four sectors, then the pad's two, then the stream's last six.
            const uint32_t pad = b.streamStart["Pad"];
            PutLe32(file, CompoundFileBuilder::FatEntryOffset(first + 3), pad);
            PutLe32(file, CompoundFileBuilder::FatEntryOffset(pad + 1), first + 4);
            want.assign(data.begin(), data.begin() + 4 * 512);
            const auto padBytes = Bytes(2 * 512, 6);
            want.insert(want.end(), padBytes.begin(), padBytes.end());
            // The buffer holds ten sectors: four of the stream, two of the pad, and so just four
            // of the stream's remaining six.
            want.insert(want.end(), data.begin() + 4 * 512, data.begin() + 8 * 512);
        }
        if (c.cutBytes) {
            // The cut below removes the pad's two sectors and then 700 bytes of the stream, which
            // is right only if the pad directly follows the stream. What stays is 5120 - 700 =
            // 4420 bytes, ending 324 bytes into the ninth sector.
            ASSERT_EQ(first + 10u, b.streamStart["Pad"]) << c.what;
            file.resize(file.size() - 2 * 512 - c.cutBytes);
            want.resize(want.size() - c.cutBytes);
        }
        auto counted = OpenCounted(file);
        ASSERT_TRUE(counted.ole) << c.what;
        auto files = counted.ole->ListDir();
        ASSERT_TRUE(files) << c.what;
        auto s = counted.ole->OpenFile((*files)[1], &(*files)[0]);
        ASSERT_TRUE(s) << c.what;
        const uint64_t before = counted.source->reads;
        std::vector<uint8_t> got(10 * 512);
        ReadResult r = (*s)->Read(got);
        got.resize(r.count);
        EXPECT_EQ(got, want) << c.what;
        // A completely filled buffer is Ok even when the chain ends exactly there; End means that
        // fewer bytes came than were asked for.
        EXPECT_EQ(r.state, c.cutBytes ? IoState::End : IoState::Ok) << c.what;
        // With the jump the sectors read are first to first+3, the pad's two, then first+4 to
        // first+7: three stretches, three calls. A file that ends early costs no second call.
        EXPECT_EQ(counted.source->reads - before, c.jump ? 3u : 1u) << c.what;
    }
}

TEST(OleChains, LoopingDirectoryChainKeepsTheEntriesBeforeTheRepeat) {
    CompoundFileBuilder b(0);
    auto file = b.Add("A", Bytes(600, 1)).Add("B", Bytes(600, 2)).Add("C", Bytes(600, 3)).Build();
    // The root, A, B and C fill the single directory sector exactly, so a link to itself repeats
    // right after the fourth entry.
    PutLe32(file, CompoundFileBuilder::FatEntryOffset(b.dirStart), b.dirStart);
    file = WithRepeatedFat(std::move(file));
    auto c = OpenCounted(file);
    ASSERT_TRUE(c.ole);
    uint64_t tables = c.source->bytesRead;
    // At most the header and 109 FAT sectors; the bytes read by ListDir are measured from here.
    EXPECT_LE(tables, 109u * 512 + 512);
    auto files = c.ole->ListDir();
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error().message, kChainLoopsText);
    EXPECT_EQ(c.ole->Files.size(), 4u);
    // One directory sector read, once: not the 109 * 128 links of the table.
    EXPECT_EQ(c.source->bytesRead - tables, 512u);
}

TEST(OleChains, LoopingMiniFatChainIsAnErrorAtItsFirstRepeat) {
    CompoundFileBuilder b;  // small streams in the mini stream
    auto file = b.Add("Small", Bytes(100, 1)).Add("Big", Bytes(5000, 2)).Build();
    // Without a mini FAT the start would be the end mark, and the next line would write to a FAT
    // entry that does not exist.
    ASSERT_NE(b.miniFatStart, CompoundFileBuilder::kEnd);
    PutLe32(file, CompoundFileBuilder::FatEntryOffset(b.miniFatStart), b.miniFatStart);
    // Claims far more mini FAT sectors than the file has, so the count cannot end the walk before
    // the repeat does.
    PutLe32(file, 64, 100000);  // Csfat
    file = WithRepeatedFat(std::move(file));
    // OpenCounted expects success, and here Open itself has to fail, since it loads the mini FAT.
    auto src = std::make_shared<CountingSource>(file);
    auto ole = Open(src);
    ASSERT_FALSE(ole);
    EXPECT_EQ(ole.error().message, "mini FAT chain loops");
    // The header, 109 FAT sectors and the one mini FAT sector, read once.
    EXPECT_LE(src->bytesRead, 109u * 512 + 512 + 512);
}

TEST(OleChains, DifatLinkMarkedFreeEndsTheWalk) {
    // LibreOffice ends the DIFAT with a free mark where the compound-file format has
    // an end-of-chain mark; neither is a sector to read.
    CompoundFileBuilder b;
    auto small = Bytes(100, 7), data = Bytes(5000, 6);
    auto bytes = b.Add("Small", small).Add("S", data).Build();
    // The header takes up the first 512 bytes, so sector n starts at (n + 1) * 512. A file of 1536
    // bytes has sectors 0 and 1, and 1536 / 512 - 1 = 2 is the next free number.
    uint32_t difat = static_cast<uint32_t>(bytes.size() / 512 - 1);
    bytes.resize(CompoundFileBuilder::SectorOffset(difat) + 512, 0);
    size_t at = CompoundFileBuilder::SectorOffset(difat);
    PutLe32(bytes, at, 0);
    // Runs up to entry 127, the link to the next DIFAT sector, so that the free mark also stands
    // where the walk looks for another sector.
    for (size_t i = 1; i < 128; ++i) PutLe32(bytes, at + 4 * i, CompoundFileBuilder::kFree);
    PutLe32(bytes, 44, 0);  // the FAT sector is listed in the DIFAT only
    PutLe32(bytes, 76, CompoundFileBuilder::kFree);
    PutLe32(bytes, 68, difat);
    PutLe32(bytes, 72, 1);
    auto ole = Open(std::make_shared<SeekableMemorySource>(std::span<const uint8_t>(bytes)));
    ASSERT_TRUE(ole) << ole.error().message;
    EXPECT_EQ((*ole)->SecID->size(), 128u);
    auto files = (*ole)->ListDir();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 3u);
    auto got = (*ole)->ReadStream((*files)[2], &(*files)[0]);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, data);
    // An end mark among the DIFAT entries ends the FAT, not the mini FAT.
    PutLe32(bytes, at + 4, CompoundFileBuilder::kEnd);
    // The tables are loaded by Open, so the changed mark takes effect only in a new Ole, and the
    // directory has to be listed again from it.
    ole = Open(std::make_shared<SeekableMemorySource>(std::span<const uint8_t>(bytes)));
    ASSERT_TRUE(ole);
    EXPECT_FALSE((*ole)->SSecID->empty());
    files = (*ole)->ListDir();
    ASSERT_TRUE(files);
    got = (*ole)->ReadStream((*files)[1], &(*files)[0]);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, small);
}

TEST(OleChains, LargeStreamInTheMiniStreamIsReadInOnePass) {
    // A header cutoff of 4 MiB puts a 1 MiB stream in the mini stream: 16,384
    // mini sectors on a chain of 2,048 sectors.
    auto data = Bytes(1 << 20, 9);
    CompoundFileBuilder b(4u << 20);
    auto file = b.Add("S", data).Build();
    auto c = OpenCounted(file);
    ASSERT_TRUE(c.ole);
    auto files = c.ole->ListDir();
    ASSERT_TRUE(files);
    uint64_t before = c.source->bytesRead, seeks = c.source->seeks;
    auto got = c.ole->ReadStream((*files)[1], &(*files)[0]);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, data);
    // Equality means that no sector was fetched twice, although eight mini sectors share each
    // 512-byte sector.
    EXPECT_EQ(c.source->bytesRead - before, data.size());
    // Allows one seek for each mini sector and one more: 1,048,576 / 64 + 1 = 16,385.
    EXPECT_LE(c.source->seeks - seeks, data.size() / 64 + 1);
    // Positioning anywhere costs no walk: far, near, far again.
    auto s = c.ole->OpenFile((*files)[1], &(*files)[0]);
    ASSERT_TRUE(s);
    uint8_t four[4];
    // Some offsets are chosen to straddle a boundary: 524287 is the last byte of mini sector 8191
    // and also of a 512-byte sector, so its four bytes continue in the next of both.
    for (uint64_t at : {1000000u, 64u, 999999u, 0u, 524287u}) {
        ASSERT_TRUE((*s)->Seek(static_cast<int64_t>(at), Whence::Start));
        ASSERT_EQ((*s)->Read(four).count, 4u);
        EXPECT_TRUE(std::equal(four, four + 4, data.begin() + static_cast<ptrdiff_t>(at))) << at;
    }
}

}  // namespace
}  // namespace dlp::ole2
