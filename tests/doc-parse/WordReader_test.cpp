/*
 * Assembles small Word documents in memory and checks the text or error the reader gives for them.
 * DocSpec describes a document, Fib and Table make the two streams whose offsets must agree, and
 * MakeDoc joins them in a compound file. The FIB holds the byte range of the text and picks the
 * table stream, where a flag tells 8-bit text from UTF-16. Tests that need larger streams or a
 * repeated entry combine these pieces themselves, and damage is done to the finished bytes.
 */
#include "doc-parse/WordReader.hpp"

#include <gtest/gtest.h>

#include "common/ConsoleLine.hpp"
#include "ole2/Damage.hpp"
#include "support/CompoundFileBuilder.hpp"

namespace dlp::docparse {
namespace {

using dlp::testing::CompoundFileBuilder;
using dlp::testing::PutLe16;
using dlp::testing::PutLe32;

constexpr uint32_t kTextAt = 1024;  // where the test documents keep their text

// The defaults describe a valid UTF-16 document with "1Table" in regular sectors, so a test names
// just what it changes.
struct DocSpec {
    std::vector<uint8_t> text;  // bytes of the main text range
    bool compressed = false;    // 8-bit text
    bool encrypted = false;
    bool oneTable = true;    // "1Table" rather than "0Table"
    // Moves the recorded end, not the bytes: -10 with a 6-byte text gives 1024 + 6 - 10 = 1020,
    // before the start at 1024.
    int64_t rangeDelta = 0;  // added to fcMac
    bool withWordDocument = true;
    bool withTable = true;
    bool withWps = false;
    // Leaves 1,024 bytes after kTextAt, or 512 UTF-16 units; a longer text needs a larger size, as
    // MakeDoc does not grow the stream.
    size_t wordSize = 2048;
    uint32_t cutoff = 0;  // streams below it go to the mini stream
};

// Fields not written here stay zero. The last one ends at byte 422, so size must be at least that.
std::vector<uint8_t> Fib(const DocSpec& d, uint32_t textAt, size_t size) {
    std::vector<uint8_t> w(size, 0);
    PutLe16(w, 0, kWordIdent);
    PutLe16(w, 2, 0x00C1);
    // The table bit has to agree with the stream name MakeDoc chooses from the same oneTable.
    uint16_t flags = (d.oneTable ? kFibWhichTableBit : 0) | (d.encrypted ? kFibEncryptedBit : 0);
    PutLe16(w, 10, flags);
    PutLe32(w, 24, textAt);
    PutLe32(w, 28, static_cast<uint32_t>(textAt + d.text.size() + d.rangeDelta));
    PutLe32(w, 418, 16);  // fcClx
    return w;
}

std::vector<uint8_t> Table(bool compressed) {
    std::vector<uint8_t> t(64, 0);
    // The 16 is the fcClx that Fib stores at 418, so the two must change together. The values
    // differ only in bit 0x40000000, which marks 8-bit text.
    PutLe32(t, 16 + kClxFlagOffset, compressed ? 0x40000800u : 0x00000800u);
    return t;
}

std::vector<uint8_t> MakeDoc(const DocSpec& d) {
    auto word = Fib(d, kTextAt, d.wordSize);
    std::copy(d.text.begin(), d.text.end(), word.begin() + kTextAt);
    CompoundFileBuilder b(d.cutoff);
    if (d.withWordDocument) b.Add("WordDocument", word);
    if (d.withTable) b.Add(d.oneTable ? "1Table" : "0Table", Table(d.compressed));
    if (d.withWps) b.Add("WpsCustomData", std::vector<uint8_t>(12000, 0));
    auto bytes = b.Build();
    if (d.withWps) {
        // The fallback FIB lives at a fixed file offset, inside the filler here.
        size_t wps = CompoundFileBuilder::SectorOffset(b.streamStart["WpsCustomData"]);
        // The filler must cover the fallback FIB and its text, or the copies below would land in
        // other sectors. gtest's fatal checks cannot be used in a function that returns a value,
        // hence EXPECT.
        EXPECT_LE(wps, kWpsFibOffset);
        EXPECT_GE(wps + 12000, kWpsFibOffset + kTextAt + d.text.size());
        DocSpec plain = d;
        plain.encrypted = false;
        // Text offsets in this FIB count from the FIB itself, so its text lies at kWpsFibOffset +
        // 1024 in the file.
        auto fib = Fib(plain, kTextAt, 512);
        std::copy(fib.begin(), fib.end(), bytes.begin() + kWpsFibOffset);
        // The fallback text is "WPS" whatever d.text holds, but the range is sized from d.text, so
        // a test has to pass U16("WPS") to get these 6 bytes. The explicit length keeps the zeros.
        std::string marker("W\0P\0S\0", 6);
        std::copy(marker.begin(), marker.end(), bytes.begin() + kWpsFibOffset + kTextAt);
    }
    return bytes;
}

std::vector<uint8_t> U16(const std::string& s) {
    return dlp::testing::Utf16(s);
}
std::vector<uint8_t> B(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(WordReader, TextByStorageKind) {
    struct Case {
        const char* what;
        DocSpec doc;
        std::string want;
    };
    auto withNul = U16("ab");
    // Two zero bytes make one zero unit between "ab" and "cd".
    withNul.push_back(0), withNul.push_back(0);
    auto tail = U16("cd");
    withNul.insert(withNul.end(), tail.begin(), tail.end());
    // The units 0xD83D and 0xDE00 are converted one by one, and each becomes U+FFFD, the bytes EF
    // BF BD.
    auto surrogate = U16("x");
    surrogate.insert(surrogate.end(), {0x3D, 0xD8, 0x00, 0xDE});  // U+1F600 as a pair
    Case cases[] = {
        {"utf-16", {.text = U16("Hello world")}, "Hello world"},
        {"8-bit kept byte for byte", {.text = B("Caf\xE9!"), .compressed = true}, "Caf\xE9!"},
        {"NUL cuts utf-16", {.text = withNul}, "ab"},
        {"NUL kept in 8-bit",
         {.text = B(std::string("ab\0cd", 5)), .compressed = true},
         std::string("ab\0cd", 5)},
        {"surrogates not paired", {.text = surrogate}, "x\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"0Table", {.text = U16("zero table"), .oneTable = false}, "zero table"},
        {"empty range", {.text = {}}, ""},
        {"control characters kept", {.text = U16("a\rb\x07")}, "a\rb\x07"},
    };
    for (const auto& c : cases) {
        auto got = ProcessBuffer(MakeDoc(c.doc));
        ASSERT_TRUE(got) << c.what << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.what;
    }
}

TEST(WordReader, Errors) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string want;  // exact message, or its beginning when it ends with ": "
    };
    auto good = MakeDoc({.text = U16("x")});
    // Keeps the signature but ends before offset 48, which gives the first directory sector.
    auto shortHeader = std::vector<uint8_t>(good.begin(), good.begin() + 40);
    // Keeps the header, one sector and 100 bytes of the next. The builder's directory starts
    // there, so the cut falls inside its first 128-byte entry.
    auto cutEntry = std::vector<uint8_t>(good.begin(), good.begin() + 512 * 2 + 100);
    Case cases[] = {
        {"not ole", B("PK\x03\x04 not a compound file"), "非OLE格式文件"},
        {"too short for the signature", B("\xD0\xCF"), "非OLE格式文件"},
        {"header cut before the directory sector", shortHeader, "目录定位失败: "},
        {"directory entry cut", cutEntry, "流查找失败: unexpected EOF"},
        {"end before start", MakeDoc({.text = U16("abc"), .rangeDelta = -10}), "文本范围无效: "},
        {"range outside the data", MakeDoc({.text = U16("abc"), .rangeDelta = 1 << 20}),
         "文本范围超出文件范围"},
        {"no WordDocument", MakeDoc({.text = U16("x"), .withWordDocument = false}), ""},
        {"no table stream", MakeDoc({.text = U16("x"), .withTable = false}), ""},
        {"FIB shorter than 422 bytes",
         [] {
             auto d = MakeDoc({.text = {}, .wordSize = 600});
             return std::vector<uint8_t>(d.begin(), d.end() - 512 - 200);
         }(),
         ""},
    };
    for (const auto& c : cases) {
        auto got = ProcessBuffer(c.bytes);
        ASSERT_FALSE(got) << c.what;
        // With no message given, failing is enough.
        if (c.want.empty()) continue;
        if (c.want.ends_with(": "))
            EXPECT_TRUE(got.error().message.starts_with(c.want))
                << c.what << ": " << got.error().message;
        else
            EXPECT_EQ(got.error().message, c.want) << c.what;
    }
}

// Streams start on sector boundaries, so checking the first two bytes of every 512 finds the
// identifier, stored as EC A5. Clearing one of them is enough, and there is no WPS FIB to fall
// back on.
TEST(WordReader, MissingFibIsAnError) {
    DocSpec d{.text = U16("x")};
    auto bytes = MakeDoc(d);
    // Wipe the Word identifier at the start of the WordDocument stream.
    for (size_t at = 512; at + 2 <= bytes.size(); at += 512)
        if (bytes[at] == 0xEC && bytes[at + 1] == 0xA5) bytes[at] = 0;
    auto got = ProcessBuffer(bytes);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "获取FIB失败");
}

TEST(WordReader, EncryptedDocumentPrintsAndFailsUnlessAWpsFibFollows) {
    const dlp::ConsoleCapture plain;
    auto got = ProcessBuffer(MakeDoc({.text = U16("secret"), .encrypted = true}));
    EXPECT_EQ(plain.Stdout(), "加密文档\n");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "获取FIB失败");
    // The message stays; the cause tells an encrypted document.
    ASSERT_TRUE(got.error().cause);
    EXPECT_EQ(got.error().cause->message, "加密文档");

    // The line is printed even when the call succeeds: the encrypted FIB is met first, then the
    // fallback supplies the text.
    const dlp::ConsoleCapture withWps;
    got = ProcessBuffer(MakeDoc({.text = U16("WPS"), .encrypted = true, .withWps = true}));
    EXPECT_EQ(withWps.Stdout(), "加密文档\n");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "WPS");
}

TEST(WordReader, LaterEntryOfTheSameNameWins) {
    DocSpec d{.text = U16("first")};
    // One FIB serves both streams because "first" and "later" are both 10 bytes in UTF-16.
    auto word = Fib(d, kTextAt, 2048);
    auto text = U16("first");
    std::copy(text.begin(), text.end(), word.begin() + kTextAt);
    auto word2 = word;
    auto text2 = U16("later");
    std::copy(text2.begin(), text2.end(), word2.begin() + kTextAt);
    auto bytes = CompoundFileBuilder(0)
                     .Add("WordDocument", word)
                     .Add("1Table", Table(false))
                     .Add("WordDocument", word2)
                     .Build();
    auto got = ProcessBuffer(bytes);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "later");
}

TEST(WordReader, LibreOfficeDocuments) {
    auto report = ProcessFile(DLP_FIXTURES_DIR "/office/report.doc");
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_TRUE(report->starts_with("Paragraph 0: the confidential quarterly budget alpha"));
    // A paragraph far into the text, so a read that stops early fails here.
    EXPECT_NE(report->find("Paragraph 119: "), std::string::npos);

    auto unicode = ProcessFile(DLP_FIXTURES_DIR "/office/unicode.doc");
    ASSERT_TRUE(unicode) << unicode.error().message;
    EXPECT_NE(unicode->find("段落 0 机密预算 café naïve Straße alpha 数据"), std::string::npos);
}

// The document of `text` with WordDocument (8 KiB) and 1Table (1.5 KiB) in
// regular sectors; `builder` keeps their places.
std::vector<uint8_t> LargerDoc(const std::string& text, CompoundFileBuilder& b) {
    DocSpec d{.text = U16(text)};
    auto word = Fib(d, kTextAt, 8192);
    std::copy(d.text.begin(), d.text.end(), word.begin() + kTextAt);
    auto table = Table(false);
    // Makes the table three sectors long, so its chain can be split or looped.
    table.resize(1500, 0);
    return b.Add("WordDocument", word).Add("1Table", table).Build();
}

// A sector holds 256 UTF-16 letters, and 256 mod 26 is 22, so the starting letter shifts from
// sector to sector and repeats only after 13. The 3,000 letters span 12 sectors, so any two
// swapped would show.
std::string Letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

TEST(WordReader, StreamsStoredInPiecesAreReadInChainOrder) {
    const std::string text = Letters(3000);  // 6,000 bytes from 1,024: sectors 2 to 13
    CompoundFileBuilder b(0);
    auto bytes = LargerDoc(text, b);
    // The root is entry 0; LargerDoc adds WordDocument and 1Table as 1 and 2.
    ole2::testing::FragmentStream(bytes, b.dirStart, 1);
    ole2::testing::FragmentStream(bytes, b.dirStart, 2);
    auto got = ProcessBuffer(bytes);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, text);
}

TEST(WordReader, StreamsInTheMiniStream) {
    // Both streams, 2,048 and 64 bytes, are below this cutoff.
    auto got = ProcessBuffer(MakeDoc({.text = U16("small document"), .cutoff = 4096}));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "small document");
    got = ProcessBuffer(MakeDoc({.text = U16("zero"), .oneTable = false, .cutoff = 4096}));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "zero");
    // LibreOffice keeps a short document's WordDocument stream in the mini stream.
    auto sample = ProcessFile(DLP_FIXTURES_DIR "/doctotext/sample.doc");
    ASSERT_TRUE(sample) << sample.error().message;
    EXPECT_NE(sample->find("机密项目计划"), std::string::npos);
    EXPECT_NE(sample->find("confidential plan line two"), std::string::npos);
}

TEST(WordReader, BrokenChainsAreErrors) {
    struct Case {
        const char* what;
        size_t entry;     // directory entry of the stream
        uint32_t sector;  // its sector (from the first) that links back to its first
        std::string want;
    };
    const Case cases[] = {
        {"WordDocument loops", 1, 5, "WordDocument流读取失败: sector chain loops"},
        {"1Table loops", 2, 1, "1Table流读取失败: sector chain loops"},
    };
    for (const auto& c : cases) {
        CompoundFileBuilder b(0);
        auto bytes = LargerDoc("text", b);
        uint32_t first =
            ole2::testing::Le32At(bytes, ole2::testing::EntryOffset(b.dirStart, c.entry) + 116);
        // In the first case sectors 0 to 5 repeat without end. The text lies in sector 2, before
        // the chain turns back, yet the call must fail.
        PutLe32(bytes, CompoundFileBuilder::FatEntryOffset(first + c.sector), first);
        auto got = ProcessBuffer(bytes);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error().message, c.want) << c.what;
    }
    // The byte-order mark is not looked at, as before.
    CompoundFileBuilder b(0);
    auto bytes = LargerDoc("order", b);
    // Swaps the two bytes of the usual mark, 0xFFFE.
    PutLe16(bytes, 28, 0xFEFF);
    auto got = ProcessBuffer(bytes);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "order");
}

// The read error comes back as it is, without the step name that parsing errors carry in front.
TEST(WordReader, ProcessFileReturnsTheReadError) {
    auto got = ProcessFile("/nonexistent/file.doc");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "open /nonexistent/file.doc: no such file or directory");
}

}  // namespace
}  // namespace dlp::docparse
