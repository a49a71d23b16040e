/*
 * Checks the archive readers for 7z, RAR, ZIP and filtered streams against archives built in
 * memory. WalkBoth sends the same bytes through a reader's plain walk and its handler walk, so
 * that the two texts and the debug output can be compared. Other tests go through
 * ExtractTextFromFile, where the content has to be identified before a reader is chosen, and nest
 * one kind of archive in another. The debug lines matter as much as the text: they tell a member
 * that was passed over from one that failed, and a walk that reached its end from one that broke
 * off.
 */
#include "doctotext/compressextractor/ArchiveExtractors.hpp"

#include <gtest/gtest.h>

#include "doctotext/DocToText.hpp"
#include "doctotext/compressextractor/MemberDispatch.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/RarWriter.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext::compress {
namespace {

using dlp::test::RarMember;
using test::ScratchDir;
using testing::CaptureDebug;
using testing::Compressed;
using testing::MakeArchive;
using testing::Member;
using testing::MemberKind;
using testing::Writer;

// The extractors take the length as int64_t, while size() is unsigned; the cast is made here once
// instead of at each call.
int64_t Size(const std::string& s) {
    return static_cast<int64_t>(s.size());
}

struct Walked {
    std::string plain;
    std::string handler;
    std::string printed;
};

// Both walks start at depth 1, the outermost level, and run inside a single capture. So printed
// holds the output of the plain walk followed by that of the handler walk, and a message found
// there may come from either of them.
Walked WalkBoth(const TextExtractor& e, const std::string& bytes) {
    Walked w;
    w.printed = CaptureDebug([&] {
        w.plain = e.GetTextFromBuffer("n", bytes, Size(bytes), "", 1).text;
        e.GetTextFromBufferWithCallback(
            "n", bytes, Size(bytes), "", 1,
            [&](std::string_view, int64_t, std::string_view, std::string_view text, int64_t,
                void*) {
                // Pieces are joined without a separator, so a member delivered in several blocks
                // still compares equal to the plain text.
                w.handler.append(text);
                // A default result lets the walk go on to the next member; the tests with two
                // members rely on this.
                return HandlerResult{};
            },
            nullptr);
    });
    return w;
}

// The one readable member comes last on purpose: its text is found only if the walk gets past the
// directory, the empty file and the symlink. The link targets a.txt, and a single copy of the text
// shows that it adds nothing of its own.
TEST(SevenZipRar, DirectoryEmptyFileAndSymlinkArePassedOver) {
    const std::vector<RarMember> rar{{"d", "", RarMember::Dir},
                                     {"d/empty.txt", "", RarMember::File},
                                     {"d/link", "a.txt", RarMember::Symlink},
                                     {"d/a.txt", "机密 member\n", RarMember::File}};
    const struct {
        const char* what;
        // The reference binds to a temporary such as Compress7z() in the braces below. Brace
        // initialization of an aggregate extends that temporary's life to that of the array, so
        // the extractor is still there in the loop.
        const TextExtractor& extractor;
        std::string bytes;
    } cases[] = {
        {"7z", Compress7z(),
         MakeArchive(Writer::SevenZip, {{"d", "", MemberKind::Dir},
                                        {"d/empty.txt", ""},
                                        {"d/link", "a.txt", MemberKind::Symlink},
                                        {"d/a.txt", "机密 member\n"}})},
        {"rar 4", CompressRar(), dlp::test::WriteRar4(rar)},
        {"rar 5", CompressRar(), dlp::test::WriteRar5(rar)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Walked w = WalkBoth(c.extractor, c.bytes);
        EXPECT_EQ(w.plain, "机密 member\n");
        EXPECT_EQ(w.handler, "机密 member\n");
        // Passing over must also be quiet: no error and no "unknown document ignored" line for the
        // three entries without text. The EOF line proves that the walk ended at the end of the
        // archive.
        EXPECT_EQ(w.printed.find("Error"), std::string::npos) << w.printed;
        EXPECT_EQ(w.printed.find("未知文档忽略"), std::string::npos) << w.printed;
        EXPECT_NE(w.printed.find("End reading sub file: EOF"), std::string::npos) << w.printed;
    }
}

// Sound archives are read through the front door; the failures call the extractor directly, as a
// missing or unrecognizable file would not be sure to reach the intended reader by its content.
// Opening the file and creating the reader fail with different messages, and both leave text and
// elapsed empty.
TEST(SevenZipRar, FileWalksAndFailures) {
    ScratchDir dir;
    const std::string rar = dir.File("a.rar", dlp::test::WriteRar5({{"a.txt", "rar text\n"}}));
    const std::string sz =
        dir.File("a.7z", MakeArchive(Writer::SevenZip, {{"a.txt", "7z text\n"}}));
    EXPECT_EQ(ExtractTextFromFile(rar, 0).text, "rar text\n");
    EXPECT_EQ(ExtractTextFromFile(sz, 0).text, "7z text\n");
    const struct {
        const TextExtractor& extractor;
        std::string path;
        const char* message;
    } cases[] = {
        {Compress7z(), dir.path() + "/none", "Error opening 7z file: "},
        {CompressRar(), dir.path() + "/none", "Error opening rar file: "},
        {Compress7z(), dir.File("bad", "not an archive"), "Failed to create 7z reader: "},
        {CompressRar(), dir.File("bad", "not an archive"), "Failed to create rar reader: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TextResult r;
        const std::string out =
            CaptureDebug([&] { r = c.extractor.GetTextFromFile(c.path, 0, "", 1); });
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.elapsed, "");
    }
}

// The expected order follows the members: in.rar stands before mid.txt in the 7z, so the deepest
// text comes out between "top" and "middle".
TEST(SevenZipRar, RarInside7zInsideZip) {
    for (const auto& rar : {dlp::test::WriteRar4({{"deep.txt", "deepest 机密\n"}}),
                            dlp::test::WriteRar5({{"deep.txt", "deepest 机密\n"}})}) {
        const std::string sz =
            MakeArchive(Writer::SevenZip, {{"in.rar", rar}, {"mid.txt", "middle\n"}});
        const std::string zip = MakeArchive(Writer::Zip, {{"top.txt", "top\n"}, {"in.7z", sz}});
        ScratchDir dir;
        const std::string path = dir.File("a.zip", zip);
        EXPECT_EQ(ExtractTextFromFile(path, Size(zip)).text, "top\ndeepest 机密\nmiddle\n");
        // Read at depths 1, 2 and 3: started at 7, the rar is at 9 and still read;
        // started at 8, the rar is at 10 and refused.
        EXPECT_EQ(CompressZip().GetTextFromBuffer("n", zip, Size(zip), "", 7).text,
                  "top\ndeepest 机密\nmiddle\n");
        TextResult r;
        const std::string out =
            CaptureDebug([&] { r = CompressZip().GetTextFromBuffer("n", zip, Size(zip), "", 8); });
        // Refusing the rar costs its own text and no more: the 7z walk goes on to mid.txt. The
        // message gives the limit, 9, not the refused depth, 10.
        EXPECT_EQ(r.text, "top\nmiddle\n");
        EXPECT_NE(out.find("解析rar文档，达到最大解压层数: 9\n"), std::string::npos);
    }
}

// xz, bzip2, zstd, lzip and lz4, alone and around tar (.tar.xz, ...), at the top level
// and as a member; the tar's PAX-named member and the text are found on both walks.
TEST(CompressedStreams, EveryCommonCompressionAloneAndAroundTar) {
    const std::string tar = MakeArchive(
        Writer::Pax, {{"机密/计划.txt", "机密 member\n"}, {"b.txt", "second member\n"}});
    const struct {
        const char* what;
        // A libarchive function that adds one compression filter to a writer; Compressed gets it
        // as a pointer, so a further format is one more row here.
        int (*filter)(archive*);
        const char* mime;
    } cases[] = {
        {"xz", archive_write_add_filter_xz, "application/x-xz"},
        {"bzip2", archive_write_add_filter_bzip2, "application/x-bzip2"},
        {"zstd", archive_write_add_filter_zstd, "application/zstd"},
        {"lzip", archive_write_add_filter_lzip, "application/x-lzip"},
        {"lz4", archive_write_add_filter_lz4, "application/x-lz4"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string plain = Compressed("机密 plain text\n", c.filter);
        const std::string tarred = Compressed(tar, c.filter);
        // The type is that of the outer compression, with or without a tar inside. Whether there
        // is a tar is therefore found out by the extractor, which reports it in the line checked
        // below.
        EXPECT_EQ(IdentifyFromBuffer(plain).mimeType, c.mime);
        EXPECT_EQ(IdentifyFromBuffer(tarred).mimeType, c.mime);
        const Walked alone = WalkBoth(CompressFiltered(), plain);
        EXPECT_EQ(alone.plain, "机密 plain text\n");
        EXPECT_EQ(alone.handler, "机密 plain text\n");
        const Walked around = WalkBoth(CompressFiltered(), tarred);
        EXPECT_EQ(around.plain, "机密 member\nsecond member\n");
        EXPECT_EQ(around.handler, "机密 member\nsecond member\n");
        EXPECT_NE(around.printed.find("是一个压缩的tar文件!"), std::string::npos);
        // Through the front door, and as a member of a ZIP.
        EXPECT_EQ(ExtractTextFromFile(dir.File("f", tarred), 0).text, around.plain);
        const std::string zip = MakeArchive(Writer::Zip, {{"inner.tar.x", tarred}});
        EXPECT_EQ(ExtractTextFromFile(dir.File("z.zip", zip), 0).text, around.plain);
    }
    // Neither compressed nor whole.
    const Walked junk = WalkBoth(CompressFiltered(), "not compressed at all");
    EXPECT_EQ(junk.plain, "");
    EXPECT_NE(junk.printed.find("Error creating decompressor:"), std::string::npos);
    // Half of the stream is missing, and the plain walk gives back nothing rather than the run of
    // x that came before the break.
    const std::string cut =
        Compressed(std::string(100000, 'x') + "机密", archive_write_add_filter_xz);
    EXPECT_EQ(WalkBoth(CompressFiltered(), cut.substr(0, cut.size() / 2)).plain, "");
}

// A self-extracting archive: a program stub, then the ZIP, found by its end record.
TEST(ZipWalker, ArchiveBehindAStubIsReadThroughItsDirectory) {
    ScratchDir dir;
    std::string stub = "MZ\x90";
    // As 7 is odd, the byte values run through all 256 before repeating. Neighbours differ by 7
    // modulo 256, so the pair "PK", which opens ZIP records, can't occur in the stub by chance.
    for (int i = 0; i < 20000; ++i) stub.push_back(static_cast<char>(i * 7));
    const std::string zip =
        MakeArchive(Writer::Zip, {{"a.txt", "机密 behind a stub\n"}, {"b.txt", "second\n"}});
    const std::string sfx = dir.File("setup.exe", stub + zip);
    EXPECT_EQ(IdentifyFromFile(sfx).mimeType, "application/zip");
    EXPECT_EQ(ExtractTextFromFile(sfx, 0).text, "机密 behind a stub\nsecond\n");
    // The end record must close the content: one in the middle is no ZIP.
    EXPECT_EQ(IdentifyFromFile(dir.File("not.exe", stub + zip + stub)).mimeType,
              "application/octet-stream");
    EXPECT_EQ(IdentifyFromBuffer(stub + zip).mimeType, "application/zip");
    // As a member of a tar, a ZIP and a gzip-compressed tar: read on to its end.
    for (const Writer outer : {Writer::Ustar, Writer::Zip}) {
        const std::string archive = MakeArchive(outer, {{"setup.exe", stub + zip}});
        EXPECT_EQ(ExtractTextFromFile(dir.File("outer", archive), 0).text,
                  "机密 behind a stub\nsecond\n");
    }
    const std::string gz = Compressed(MakeArchive(Writer::Ustar, {{"setup.exe", stub + zip}}),
                                      archive_write_add_filter_gzip);
    EXPECT_EQ(ExtractTextFromFile(dir.File("outer.tgz", gz), 0).text,
              "机密 behind a stub\nsecond\n");
    // A binary member that goes on past the bound is not read on.
    const std::string big(kMaxSelfExtractingBytes, '\x9C');
    const std::string beyond = MakeArchive(Writer::Ustar, {{"setup.exe", stub + big + zip}});
    EXPECT_EQ(ExtractTextFromFile(dir.File("beyond.tar", beyond), 0).text, "");
}

}  // namespace
}  // namespace dlp::doctotext::compress
