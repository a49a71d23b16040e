/*
 * Builds presentation streams record by record and checks the text the reader returns for them.
 * The helpers nest from the inside out, a text atom in a box and boxes in a slide, and Ppt stores
 * the finished stream in a compound file. A test can thus go through extractPptText or hand the
 * bare stream to parsePptContent and parsePptStream. Damage is done to the finished bytes, at
 * places the builder knows once Build has run. Expected text is the boxes' text run together, with
 * nothing put between atoms.
 */
#include "doc-parse/PptReader.hpp"

#include <gtest/gtest.h>

#include "common/Bytes.hpp"
#include "common/FileIO.hpp"
#include "ole2/Damage.hpp"
#include "ole2/SeekableMemorySource.hpp"
#include "support/CompoundFileBuilder.hpp"

namespace dlp::docparse {
namespace {

using dlp::testing::AppendLe16;
using dlp::testing::AppendLe32;
using dlp::testing::CompoundFileBuilder;
using Rec = std::vector<uint8_t>;

// The 8-byte header is little-endian and its length leaves the header out: a 4-byte body gives
// length 4 and a record of 12 bytes. The body is not checked, so malformed ones can be passed.
Rec Record(uint16_t verInst, uint16_t type, const Rec& body) {
    Rec r;
    AppendLe16(r, verInst);
    AppendLe16(r, type);
    AppendLe32(r, static_cast<uint32_t>(body.size()));
    r.insert(r.end(), body.begin(), body.end());
    return r;
}
// The 0xF in the low four bits of verInst marks a body made of records. Children are joined as
// they are, so each must be a whole record for the next to be found. An empty list gives length 0,
// which ends the level it stands in.
Rec Container(uint16_t type, std::initializer_list<Rec> children) {
    Rec body;
    for (const auto& c : children) body.insert(body.end(), c.begin(), c.end());
    return Record(0x000F, type, body);
}
Rec Chars(const std::string& s) {
    return Record(0, ppt::kTextCharsAtom, dlp::testing::Utf16(s));
}
// The bytes go in unchanged, so values above 0x7F reach the reader unencoded.
Rec Bytes8(const std::string& s) {
    return Record(0, ppt::kTextBytesAtom, Rec(s.begin(), s.end()));
}
Rec Join(std::initializer_list<Rec> parts) {
    Rec out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Rec TextBox(const Rec& atom) {
    return Container(ppt::kSpContainer, {Container(ppt::kClientTextbox, {atom})});
}
// Wraps its arguments in four containers, which count towards the reader's depth limit. They need
// not be text boxes: the depth cases pass nested groups.
Rec Slide(std::initializer_list<Rec> boxes) {
    Rec group;
    for (const auto& b : boxes) group.insert(group.end(), b.begin(), b.end());
    return Container(
        ppt::kSlide,
        {Container(ppt::kDrawing,
                   {Container(ppt::kDgContainer, {Record(0x000F, ppt::kSpgrContainer, group)})})});
}
// A slide master: a text box of its own and a placeholder holding its prompt.
Rec Master(const std::string& own, const std::string& prompt) {
    // The placeholder atom in the client data is what sets this shape apart from the master's own
    // box; without it the prompt would be ordinary master text.
    const Rec placeholder =
        Container(ppt::kSpContainer,
                  {Container(ppt::kClientData, {Record(0, ppt::kPlaceholderAtom, Rec(8, 0))}),
                   Container(ppt::kClientTextbox, {Chars(prompt)})});
    return Container(
        ppt::kMainMaster,
        {Container(ppt::kDrawing,
                   {Container(ppt::kDgContainer,
                              {Container(ppt::kSpgrContainer,
                                         {Join({placeholder, TextBox(Chars(own))})})})})});
}
// A cutoff of 0 keeps both streams in regular sectors whatever their size. The presentation stream
// is not the first one added, so the reader has to look for it.
std::vector<uint8_t> Ppt(const Rec& stream, size_t pad = 0) {
    CompoundFileBuilder b(0);
    b.Add("Current User", Rec(600, 1)).Add("PowerPoint Document", stream);
    if (pad) b.Add("Pad", Rec(pad, 0));
    return b.Build();
}

TEST(PptReader, CollectsTheTextAtomsOfSlideDrawings) {
    struct Case {
        const char* what;
        Rec stream;
        std::string want;
    };
    // The atom ends up under 124 containers, 120 here and four from Slide.
    Rec deep = Chars("deep");
    for (int i = 0; i < 120; ++i) deep = Container(ppt::kSpgrContainer, {deep});
    // 45 groups and Slide's four put 49 containers above the atom, so it is at level 50.
    Rec fifty = Chars("fifty");
    for (int i = 0; i < 45; ++i) fifty = Container(ppt::kSpgrContainer, {fifty});
    // Bad records cost text but do not fail the call. The empty container ends its group, so "b"
    // is lost, while the next slide lies outside that group and gives "c". The overlong record
    // claims 0x7FFFFFFF bytes and has one; the slide before it keeps its text. A refused first
    // record ends the walk before the slide behind it. In the NUL case the units are 'a', 0, 'b',
    // and the text stops at the 0.
    Case cases[] = {
        {"two boxes", Slide({TextBox(Chars("ab")), TextBox(Chars("cd"))}), "abcd"},
        {"8-bit atom kept byte for byte", Slide({TextBox(Bytes8("x\xE9y"))}), "x\xE9y"},
        {"slides in order", Join({Slide({TextBox(Chars("one"))}), Slide({TextBox(Chars("two"))})}),
         "onetwo"},
        {"document container text is not collected",
         Join({Container(0x03E8, {Chars("master")}), Slide({TextBox(Chars("body"))})}), "body"},
        // PowerPoint keeps a slide's title and body in the document's slide list.
        {"placeholder texts the document lists come first",
         Join({Container(0x03E8, {Chars("no"), Container(0x0FF0, {Chars("Title")})}),
               Slide({TextBox(Chars("box"))})}),
         "Titlebox"},
        {"notes after their slide",
         Join({Slide({TextBox(Chars("slide"))}), Container(0x03F0, {TextBox(Chars("notes"))})}),
         "slidenotes"},
        {"a master's own text after the slides, without its placeholders' prompts",
         Join({Master("Confidential", "Click to edit"), Slide({TextBox(Chars("slide"))}),
               Container(0x03F0, {TextBox(Chars("notes"))})}),
         "slidenotesConfidential"},
        {"persist directory and user edit atoms accepted at the top",
         Join({Record(0x0000, 0x1772, Rec(8, 1)), Record(0x0000, 0x0FF5, Rec(8, 1)),
               Slide({TextBox(Chars("after"))})}),
         "after"},
        {"0x0010 accepted at the top",
         Join({Record(0x0010, 0x0123, Rec(4, 0)), Slide({TextBox(Chars("t"))})}), "t"},
        {"first record not accepted",
         Join({Record(0x0001, 0x0FA0, Rec(4, 0x41)), Slide({TextBox(Chars("lost"))})}), ""},
        {"empty body ends its level",
         Join({Slide({TextBox(Chars("a")), Container(ppt::kSpContainer, {}), TextBox(Chars("b"))}),
               Slide({TextBox(Chars("c"))})}),
         "ac"},
        {"body longer than the data",
         Join({Slide({TextBox(Chars("ok"))}), Rec{0x0F, 0, 0xEE, 0x03, 0xFF, 0xFF, 0xFF, 0x7F, 1}}),
         "ok"},
        {"NUL cuts a characters atom",
         Slide({TextBox(Record(0, ppt::kTextCharsAtom, {'a', 0, 0, 0, 'b', 0}))}), "a"},
        {"text deeper than 100 levels is not reached", Slide({deep}), ""},
        {"text at depth 50 is reached", Slide({fifty}), "fifty"},
    };
    for (const auto& c : cases) {
        auto got = extractPptText(Ppt(c.stream));
        ASSERT_TRUE(got) << c.what << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.what;
    }
}

TEST(PptReader, Errors) {
    auto cut = Ppt(Slide({}));
    // 40 bytes keep the 8-byte signature but not offset 48, where the header gives the first
    // directory sector, so the file passes as OLE and fails one step later.
    cut.resize(40);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string want;
    };
    // The directory is read through its chain: it ends where its chain ends,
    // not where the file does.
    auto noStream = CompoundFileBuilder(0).Add("Other", Rec(600, 1)).Build();
    // 120 streams and the root make 121 entries of 128 bytes, or 31 directory sectors.
    CompoundFileBuilder many(0);
    for (int i = 0; i < 120; ++i) many.Add("Other" + std::to_string(i), Rec(10, 1));
    auto noStreamIn100 = many.Build();
    // Six entries: two directory sectors; the file ends after the first.
    CompoundFileBuilder six(0);
    for (int i = 0; i < 5; ++i) six.Add("Other" + std::to_string(i), Rec(10, 1));
    auto dirCut = six.Build();
    // One sector holds four entries, so the file ends just where the fifth would start: a plain
    // EOF. The next cut leaves 100 of that entry's 128 bytes, which makes it an unexpected EOF.
    dirCut.resize(CompoundFileBuilder::SectorOffset(six.dirStart) + 512);
    auto dirCutInEntry = six.Build();
    dirCutInEntry.resize(CompoundFileBuilder::SectorOffset(six.dirStart) + 512 + 100);
    Case cases[] = {
        {"not ole", {'a', 'b'}, "非OLE格式文件"},
        {"header cut", cut, "目录定位失败: EOF"},
        {"directory without the stream", noStream, "PPT流查找失败: 未找到PPT数据流"},
        {"100 entries without the stream", noStreamIn100, "PPT流查找失败: 未找到PPT数据流"},
        {"file ends before the directory", dirCut, "PPT流查找失败: EOF"},
        {"file ends inside an entry", dirCutInEntry, "PPT流查找失败: unexpected EOF"},
    };
    for (const auto& c : cases) {
        auto got = extractPptText(c.bytes);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error().message, c.want) << c.what;
    }
}

// Slides of numbered text boxes: "box0 box1 ...", about 50 bytes a slide.
Rec ManySlides(int n, std::string& text) {
    Rec stream;
    for (int i = 0; i < n; ++i) {
        std::string t = "box" + std::to_string(i) + " ";
        // Appends, so text must come in empty to match the stream's text.
        text += t;
        Rec slide = Slide({TextBox(Chars(t))});
        stream.insert(stream.end(), slide.begin(), slide.end());
    }
    return stream;
}

// The streamed walk against the walk over the stream held whole: the same text for
// every prefix of a stream that has every kind of record the walk treats apart
// (slide lists, slides, notes, masters with and without placeholders, 8-bit atoms,
// a 0 unit, an empty body, an odd-length atom, a body claiming more than its parent
// holds), through windows smaller than a record, than an atom and than a master's
// shape.
TEST(PptReader, StreamedWalkGivesTheTextOfTheHeldWalk) {
    const Rec oddAtom = Record(0, ppt::kTextCharsAtom, {'o', 0, 'd', 0, 'd'});
    // The inner header claims 255 bytes where the slide has two left.
    const Rec overlong = Container(ppt::kSlide, {Rec{0x0F, 0, 0x0C, 0x04, 0xFF, 0, 0, 0, 1, 2}});
    const Rec stream =
        Join({Record(0x0000, 0x1772, Rec(8, 1)),
              Container(ppt::kDocument, {Chars("no"), Container(ppt::kSlideListWithText,
                                                                {Chars("Title"), Bytes8("8bit")})}),
              Master("Confidential notice of the master", "Click to edit the title"),
              Slide({TextBox(Chars("first slide's box, long enough to span windows")),
                     TextBox(Bytes8("bytes box")), TextBox(oddAtom)}),
              Container(ppt::kNotes, {TextBox(Chars("notes"))}),
              Slide({TextBox(Record(0, ppt::kTextCharsAtom, {'a', 0, 0, 0, 'b', 0})),
                     Container(ppt::kSpContainer, {}), TextBox(Chars("unreached"))}),
              Master("second master", "prompt"), overlong, Slide({TextBox(Chars("last"))})});
    // 8 bytes hold one record header and no more; 4096 takes this whole stream at once.
    for (const size_t window : {size_t{8}, size_t{9}, size_t{16}, size_t{61}, size_t{4096}}) {
        // The bound is inclusive, so both the empty and the complete stream are compared.
        for (size_t cut = 0; cut <= stream.size(); ++cut) {
            const std::span<const uint8_t> prefix(stream.data(), cut);
            std::string held;
            parsePptContent(prefix, 1, held);
            ole2::SeekableMemorySource source(prefix);
            std::string streamed;
            // The source ends exactly at the length passed, so a cut inside a record is not a read
            // error.
            const Status s = parsePptStream(source, cut, streamed, window);
            ASSERT_TRUE(s) << "window " << window << ", cut " << cut << ": " << s.error().message;
            ASSERT_EQ(streamed, held) << "window " << window << ", cut " << cut;
        }
    }
}

TEST(PptReader, StreamedWalkReportsAStreamShorterThanItsLength) {
    std::string want;
    const Rec stream = ManySlides(40, want);
    // Seven bytes short of the length passed below, which ends the data inside the last atom.
    // parsePptStream holds its caller to the length, while extractPptText accepts a file that ends
    // early.
    ole2::SeekableMemorySource source(std::span<const uint8_t>(stream.data(), stream.size() - 7));
    std::string text;
    const Status s = parsePptStream(source, stream.size(), text, 64);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, "unexpected EOF");
}

// A file that ends inside its presentation stream: the text of what the file holds
// of it, as when the stream was read whole.
TEST(PptReader, FileEndingInsideTheStreamGivesTheTextItHolds) {
    std::string all;
    CompoundFileBuilder b(0);
    const Rec stream = ManySlides(400, all);
    auto bytes = b.Add("PowerPoint Document", stream).Build();
    const size_t at = CompoundFileBuilder::SectorOffset(b.streamStart["PowerPoint Document"]);
    // The cuts below drop nothing but stream bytes only if its sectors end the file. The 27,780
    // bytes of 400 slides fill 55 sectors, 28,160 bytes.
    ASSERT_EQ(bytes.size() - at, (stream.size() + 511) / 512 * 512) << "the stream comes last";
    for (const size_t held : {size_t{0}, size_t{512 * 3}, size_t{512 * 7 + 100}}) {
        auto cut = bytes;
        cut.resize(at + held);
        std::string want;
        parsePptContent(std::span<const uint8_t>(stream.data(), held), 1, want);
        auto got = extractPptText(cut);
        ASSERT_TRUE(got) << held << ": " << got.error().message;
        EXPECT_EQ(*got, want) << held;
        // Keeps the comparison from passing on two empty texts; three sectors already hold 22
        // whole slides.
        if (held > 512) {
            EXPECT_FALSE(want.empty());
        }
    }
}

TEST(PptReader, StreamStoredInPiecesIsReadInChainOrder) {
    std::string want;
    Rec stream = ManySlides(400, want);
    ASSERT_GT(stream.size(), 20u * 512);
    CompoundFileBuilder b(0);
    auto bytes = b.Add("Current User", Rec(600, 1)).Add("PowerPoint Document", stream).Build();
    // Entry 0 is the root and 1 is "Current User", so 2 is the presentation stream; the number
    // follows the order of the Add calls.
    ole2::testing::FragmentStream(bytes, b.dirStart, 2);
    auto got = extractPptText(bytes);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, want);
}

TEST(PptReader, StreamInTheMiniStream) {
    std::string want;
    Rec stream = ManySlides(20, want);
    // 20 slides take 1,340 bytes, well below 4,096, the format's usual limit for the mini stream.
    ASSERT_LT(stream.size(), 4096u);
    auto bytes = CompoundFileBuilder().Add("PowerPoint Document", stream).Build();
    auto got = extractPptText(bytes);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, want);
}

TEST(PptReader, LoopingStreamIsAnError) {
    std::string want;
    CompoundFileBuilder b(0);
    auto bytes = b.Add("PowerPoint Document", ManySlides(400, want)).Build();
    uint32_t first = b.streamStart["PowerPoint Document"];
    // The chain now runs first, +1, +2, +3, +1 and so on, and never reaches an end mark. The early
    // sectors hold readable slides, yet the call must fail rather than return part of the text.
    dlp::testing::PutLe32(bytes, CompoundFileBuilder::FatEntryOffset(first + 3), first + 1);
    auto got = extractPptText(bytes);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "PPT数据流读取失败: sector chain loops");
}

TEST(PptReader, NestingFarBeyondTheLimitIsSkippedWithoutRecursion) {
    // 200,000 containers, each the only child of the one before, then a slide.
    constexpr uint32_t kLevels = 200000;
    Rec atom = Chars("lost");
    Rec stream;
    // Headers go from the outside in, so each length is worked out ahead: 8 bytes for each
    // container still to come and 16 for the atom. The outermost says 8 * 199,999 + 16 =
    // 1,600,008, the innermost 16.
    for (uint32_t i = 0; i < kLevels; ++i) {
        AppendLe16(stream, 0x000F);
        AppendLe16(stream, i == 0 ? ppt::kSlide : ppt::kSpgrContainer);
        AppendLe32(stream, static_cast<uint32_t>(8 * (kLevels - 1 - i) + atom.size()));
    }
    stream.insert(stream.end(), atom.begin(), atom.end());
    // Found only if the nested slide is passed over by exactly its length.
    Rec after = Slide({TextBox(Chars("after"))});
    stream.insert(stream.end(), after.begin(), after.end());
    auto got = extractPptText(Ppt(stream));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "after");
}

TEST(PptReader, LibreOfficePresentation) {
    auto bytes = ReadRegularFile(DLP_FIXTURES_DIR "/office/slides.ppt");
    ASSERT_TRUE(bytes);
    auto got = extractPptText(AsBytes(*bytes));
    ASSERT_TRUE(got) << got.error().message;
    // LibreOffice lists a "*" (the slide number field) for each of its placeholders.
    EXPECT_EQ(*got, "****Secret launch planBudget review meetingSecond slide keyword zebra");
}

}  // namespace
}  // namespace dlp::docparse
