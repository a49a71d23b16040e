/*
 * Builds archives in memory, runs the zip, tar, gzip, 7z and rar extractors over them and compares
 * the text, the status and the debug lines that come out. Two walks are exercised: the plain one
 * returns all text in one result, the handler one passes it piece by piece to a callback, whose
 * answer can stop it. Seen is that callback's recorder, and the tests compare its joined pieces
 * with the plain walk's text. The integer after the type in the extractor calls is the nesting
 * level, which starts at 1 for the outermost archive. Damaged, filtered, oversized and too deeply
 * nested input is covered as well as the ordinary kind.
 */
#include <gtest/gtest.h>

#include <functional>

#include "doctotext/DocToText.hpp"
#include "doctotext/compressextractor/ArchiveExtractors.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/compressextractor/TextExtractorFactory.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/UnknownType.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/RarWriter.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext::compress {
namespace {

using test::ScratchDir;
using testing::CaptureDebug;
using testing::Gzip;
using testing::MakeArchive;
using testing::Member;
using testing::MemberKind;
using testing::Writer;

// What a handler saw: every piece with the name it came under.
struct Seen {
    std::vector<std::string> pieces;
    std::vector<std::string> names;
    // Decides what the handler returns for a piece. The default 0 lets the walk go on; a test that
    // wants to stop it replaces this function before the walk starts.
    std::function<int(const std::string&)> answer = [](const std::string&) { return 0; };

    // The returned handler holds a pointer to this object, so the Seen must stay alive and in
    // place until the walk is over. A piece is stored before answer is asked, so the piece that
    // stops a walk is still found in pieces.
    OnTextDetectHandler Handler() {
        return [this](std::string_view name, int64_t, std::string_view, std::string_view text,
                      int64_t, void*) -> HandlerResult {
            pieces.emplace_back(text);
            names.emplace_back(name);
            return {answer(pieces.back()), std::nullopt};
        };
    }
    // Joins without a separator, so a comparison does not depend on where the walk cut the text
    // into pieces.
    std::string Joined() const {
        std::string s;
        for (const auto& p : pieces) s += p;
        return s;
    }
};

int64_t Size(const std::string& s) {
    return static_cast<int64_t>(s.size());
}

// Blanks around the type are ignored, but a parameter after it is not: "application/zip;
// charset=utf-8" falls through to UnknownType, as do the empty string and the x-gzip spelling.
TEST(ArchiveFramework, FactoryTable) {
    const struct {
        const char* mime;
        const std::type_info& type;
    } cases[] = {
        {"application/zip", typeid(CompressZip)},
        {" application/x-tar ", typeid(CompressTar)},
        {"application/gzip", typeid(CompressGz)},
        {"application/x-7z-compressed", typeid(Compress7z)},
        {"application/rar", typeid(CompressRar)},
        {"application/x-rar", typeid(CompressRar)},
        {"application/x-rar-compressed", typeid(CompressRar)},
        {"application/x-gzip", typeid(UnknownType)},
        {"application/zip; charset=utf-8", typeid(UnknownType)},
        {"", typeid(UnknownType)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime);
        const TextExtractor& e = TextExtractorFactory(c.mime);
        // The extractor is held by reference, so typeid gives its dynamic class; a copy into the
        // base type would lose it.
        EXPECT_EQ(typeid(e), c.type);
    }
}

TEST(ArchiveFramework, Announcements) {
    const struct {
        const char* mime;
        const char* label;
    } cases[] = {{"application/zip", "zip"},
                 {"application/x-tar", "tar"},
                 {"application/gzip", "gz"},
                 {"application/x-7z-compressed", "7z"},
                 {"application/rar", "rar"}};
    ScratchDir dir;
    // No such file exists, which shows that the announcement is printed even when opening fails.
    // For this reason the checks use starts_with and leave open what follows the first line.
    const std::string missing = dir.path() + "/none";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TextExtractor& e = TextExtractorFactory(c.mime);
        const std::string file = std::string("提取文本: 正在解析") + c.label + "(file)文档...\n";
        const std::string buffer =
            std::string("提取文本: 正在解析") + c.label + "(buffer)文档...\n";
        EXPECT_TRUE(
            CaptureDebug([&] { e.GetTextFromFile(missing, 0, c.mime, 1); }).starts_with(file));
        EXPECT_TRUE(CaptureDebug([&] {
                        e.GetTextFromFileWithCallback(missing, 0, c.mime, 1, {}, nullptr);
                    }).starts_with(file));
        EXPECT_TRUE(
            CaptureDebug([&] { e.GetTextFromBuffer("n", "", 0, c.mime, 1); }).starts_with(buffer));
        EXPECT_TRUE(CaptureDebug([&] {
                        e.GetTextFromBufferWithCallback("n", "", 0, c.mime, 1, {}, nullptr);
                    }).starts_with(buffer));
    }
}

// The level passed in is 10, one past the limit of 9 that the messages name. A refusal is not a
// failure for the caller: the plain walk gives an empty text and no elapsed time, the handler walk
// status 0 and no pieces.
TEST(ArchiveFramework, DepthLimitMessages) {
    const struct {
        const char* mime;
        const char* message;
    } cases[] = {{"application/zip", "解析zip文档，达到最大解压层数: 9\n"},
                 {"application/x-tar", "解析tar文档，达到最大解压层数: 9\n"},
                 {"application/gzip", "解析gz文档，达到最大解压层数: 9\n"},
                 {"application/x-7z-compressed", "解析文档，达到最大解压层数: 9\n"},
                 {"application/rar", "解析rar文档，达到最大解压层数: 9\n"}};
    // One small zip serves all five kinds, because the expected refusal is the same whatever the
    // bytes are: an extractor at this level gives no text from them.
    const std::string zip = MakeArchive(Writer::Zip, {{"a.txt", "text\n"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime);
        const TextExtractor& e = TextExtractorFactory(c.mime);
        TextResult r;
        const std::string out =
            CaptureDebug([&] { r = e.GetTextFromBuffer("n", zip, Size(zip), c.mime, 10); });
        // Compared at the end only, since the line announcing the parse is printed ahead of the
        // refusal.
        EXPECT_TRUE(out.ends_with(c.message)) << out;
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.elapsed, "");
        Seen seen;
        const CallbackResult cr = e.GetTextFromBufferWithCallback("n", zip, Size(zip), c.mime, 10,
                                                                  seen.Handler(), nullptr);
        EXPECT_EQ(cr.status, 0);
        EXPECT_TRUE(seen.pieces.empty());
    }
}

// A chain of zips: level i holds "level i" text and level i + 1.
std::string ZipChain(int levels) {
    // Empty only before the first pass, which therefore builds the innermost archive with its text
    // alone. With levels = 3 the passes run 3, 2, 1, and the archive returned is the one holding
    // "level 1".
    std::string inner;
    for (int i = levels; i >= 1; --i) {
        // The text goes in ahead of the nested archive, so a walk in member order meets level 1
        // first, then level 2, and so on down.
        std::vector<Member> m{{"level.txt", "level " + std::to_string(i) + "\n"}};
        if (!inner.empty()) m.push_back({"inner.zip", inner});
        inner = MakeArchive(Writer::Zip, m);
    }
    return inner;
}

TEST(ArchiveFramework, NestingDepth) {
    const CompressZip zip;
    const std::string three = ZipChain(3);
    EXPECT_EQ(zip.GetTextFromBuffer("top", three, Size(three), "application/zip", 1).text,
              "level 1\nlevel 2\nlevel 3\n");
    // The tenth archive is refused, but what was read above it is kept: the result is the text of
    // levels 1 to 9, not an empty string.
    const std::string ten = ZipChain(10);
    TextResult r;
    const std::string out = CaptureDebug(
        [&] { r = zip.GetTextFromBuffer("top", ten, Size(ten), "application/zip", 1); });
    std::string nine;
    for (int i = 1; i <= 9; ++i) nine += "level " + std::to_string(i) + "\n";
    EXPECT_EQ(r.text, nine);
    EXPECT_NE(out.find("解析zip文档，达到最大解压层数: 9\n"), std::string::npos);
    // The handler walk: every member comes under the outermost name.
    Seen seen;
    zip.GetTextFromBufferWithCallback("/outer/file.zip", three, Size(three), "application/zip", 1,
                                      seen.Handler(), nullptr);
    EXPECT_EQ(seen.Joined(), "level 1\nlevel 2\nlevel 3\n");
    for (const auto& n : seen.names) EXPECT_EQ(n, "/outer/file.zip");
}

enum class Kind { Gz, Zip, Tar, SevenZip, Rar };

// What a chain needs to know of one archive kind. The limit message differs by kind, and the one
// for 7z names no format, so a test can tell which kind of archive was refused.
struct KindInfo {
    const char* mime;
    // The name that an archive of this kind gives its single member, whatever that member is. It
    // is empty for gzip, where Wrap does not use it.
    const char* memberName;
    std::string_view limitMessage;
};

KindInfo Info(Kind k) {
    switch (k) {
        case Kind::Gz:
            return {"application/gzip", "", "解析gz文档，达到最大解压层数: 9\n"};
        case Kind::Zip:
            return {"application/zip", "inner.zip", "解析zip文档，达到最大解压层数: 9\n"};
        case Kind::Tar:
            return {"application/x-tar", "inner.tar", "解析tar文档，达到最大解压层数: 9\n"};
        case Kind::SevenZip:
            return {"application/x-7z-compressed", "inner.7z", "解析文档，达到最大解压层数: 9\n"};
        case Kind::Rar:
            return {"application/x-rar-compressed", "inner.rar",
                    "解析rar文档，达到最大解压层数: 9\n"};
    }
    // Not reached for the listed kinds, each of which returns from the switch; it gives the
    // function a value on the remaining path.
    return {};
}

// Puts inner into one more archive of kind k. The member name follows the container, not the
// content: a gzip stream wrapped in a zip is called inner.zip. The mixed chain can thus be read
// only if nested data is recognised by its bytes.
std::string Wrap(Kind k, const std::string& inner) {
    switch (k) {
        case Kind::Gz:
            return Gzip(inner);
        case Kind::Zip:
            return MakeArchive(Writer::Zip, {{Info(k).memberName, inner}});
        case Kind::Tar:
            return MakeArchive(Writer::Ustar, {{Info(k).memberName, inner}});
        case Kind::SevenZip:
            return MakeArchive(Writer::SevenZip, {{Info(k).memberName, inner}});
        case Kind::Rar:
            return dlp::test::WriteRar5({{Info(k).memberName, inner}});
    }
    return {};
}

// The search resumes one character after each hit, so overlapping matches count too; a needle that
// does not occur gives 0.
size_t Count(std::string_view haystack, std::string_view needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// Chains of archives, gzip in gzip among them, up to far past the nesting limit:
// both walks read nine levels and refuse the tenth with its kind's message,
// printed once: nothing deeper is opened, so the walkers' own recursion ends there.
TEST(ArchiveFramework, NestingFarPastTheLimit) {
    const struct {
        const char* what;
        std::vector<Kind> cycle;  // kinds from the outside in, repeated
    } chains[] = {
        {"gzip", {Kind::Gz}},
        {"zip", {Kind::Zip}},
        {"tar", {Kind::Tar}},
        {"7z", {Kind::SevenZip}},
        {"rar", {Kind::Rar}},
        {"mixed", {Kind::Gz, Kind::Zip, Kind::Gz, Kind::SevenZip, Kind::Tar, Kind::Rar}},
    };
    for (const auto& chain : chains) {
        // 9 is the deepest nesting still read, 10 the first one refused, and 64 shows that going
        // much deeper changes neither the result nor the number of messages.
        for (const size_t levels : {size_t{9}, size_t{10}, size_t{64}}) {
            SCOPED_TRACE(std::string(chain.what) + ", " + std::to_string(levels) + " levels");
            // Index 0 is the outermost archive, and the cycle repeats inwards. In the mixed chain
            // of six kinds, index 9 gives 9 % 6 = 3, the 7z.
            auto kindAt = [&](size_t i) { return chain.cycle[i % chain.cycle.size()]; };
            std::string bytes = "secret\n";
            // Wraps from the inside out, so the kind at index 0 is applied last and ends up
            // outermost. The decrement sits in the condition because i is unsigned and could not
            // go below 0 to end the loop.
            for (size_t i = levels; i-- > 0;) bytes = Wrap(kindAt(i), bytes);
            // For a chain that is read, the search uses the words common to all the limit
            // messages, so a refusal by any kind would be counted. Otherwise it looks for the
            // message of the archive at index 9, the tenth level, which is the one refused.
            const bool read = levels <= 9;
            const std::string_view refusal =
                read ? "达到最大解压层数" : Info(kindAt(9)).limitMessage;
            const char* mime = Info(kindAt(0)).mime;
            const TextExtractor& top = TextExtractorFactory(mime);
            TextResult r;
            std::string out = CaptureDebug(
                [&] { r = top.GetTextFromBuffer("top", bytes, Size(bytes), mime, 1); });
            EXPECT_EQ(r.text, read ? "secret\n" : "");
            EXPECT_EQ(Count(out, refusal), read ? 0u : 1u) << out;
            // The same bytes go through the handler walk, which has to stop at the same level and
            // print the refusal once as well.
            Seen seen;
            out = CaptureDebug([&] {
                top.GetTextFromBufferWithCallback("top", bytes, Size(bytes), mime, 1,
                                                  seen.Handler(), nullptr);
            });
            EXPECT_EQ(seen.Joined(), read ? "secret\n" : "");
            EXPECT_EQ(Count(out, refusal), read ? 0u : 1u) << out;
        }
    }
}

TEST(ZipWalker, DirectoryEmptyFileAndText) {
    const std::string zip =
        MakeArchive(Writer::Zip,
                    {{"d/", "", MemberKind::Dir}, {"d/empty.txt", ""}, {"d/a.txt", "机密 text\n"}});
    ScratchDir dir;
    const std::string path = dir.File("a.zip", zip);
    TextResult r;
    const std::string out =
        CaptureDebug([&] { r = CompressZip().GetTextFromFile(path, Size(zip), "", 1); });
    EXPECT_EQ(r.text, "机密 text\n");
    EXPECT_FALSE(r.elapsed.empty());
    // Two members have no bytes, the directory and the empty file, yet the line about missing
    // content is expected just once.
    size_t count = 0;
    for (size_t at = 0;
         (at = out.find("No content readed from sub file.\n", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 1u);
    // Not a zip at all.
    const std::string bad = dir.File("bad.zip", "not a zip");
    const std::string badOut =
        CaptureDebug([&] { r = CompressZip().GetTextFromFile(bad, 9, "", 1); });
    EXPECT_NE(badOut.find("Error creating zip reader: "), std::string::npos);
    // r still held the result of the good archive, with an elapsed time, so an empty value here
    // shows that the failed call replaced it.
    EXPECT_EQ(r.elapsed, "");
    // A path that cannot be opened is reported with other words than a file that opens but is no
    // zip.
    const std::string missingOut = CaptureDebug([&] {
        CompressZip().GetTextFromFileWithCallback(dir.path() + "/none", 0, "", 1, {}, nullptr);
    });
    EXPECT_NE(missingOut.find("Error opening zip file: "), std::string::npos);
}

// PAX headers (a long name, a Chinese name, as Python's tarfile and bsdtar write them)
// introduce members like any other; their names reach the member filters.
TEST(TarWalker, PaxMembersReadBesidePlainMembers) {
    // With its suffix the name has 124 characters, more than the 100 bytes of a tar header's name
    // field, and there is no slash at which it could be split. It therefore needs a PAX record.
    const std::string longName(120, 'p');
    const std::string tar = MakeArchive(Writer::Pax, {{"a.txt", "alpha\n"},
                                                      {longName + ".txt", "pax member\n"},
                                                      {"机密文件.txt", "机密\n"},
                                                      {"中文.log", "filtered by its suffix\n"},
                                                      {"c.txt", "gamma\n"}});
    TextResult r;
    const std::string out =
        CaptureDebug([&] { r = CompressTar().GetTextFromBuffer("t", tar, Size(tar), "", 1); });
    EXPECT_EQ(r.text, "alpha\npax member\n机密\nfiltered by its suffix\ngamma\n");
    EXPECT_EQ(out.find("Ignore the pax"), std::string::npos);
    EXPECT_NE(out.find("[tar] End reading sub file: EOF\n"), std::string::npos);
    // The handler walk filters by name where the plain walk does not, so of the five members only
    // the .log one is missing here. That its Chinese name is matched shows that the filter sees
    // the name from the PAX record.
    Seen seen;
    CaptureDebug([&] {
        CompressTar().GetTextFromBufferWithCallback("t", tar, Size(tar), "", 1, seen.Handler(),
                                                    nullptr);
    });
    EXPECT_EQ(seen.Joined(), "alpha\npax member\n机密\ngamma\n");
}

TEST(TarWalker, TruncatedInSecondMember) {
    const std::string second(5000, 'x');
    const std::string tar = MakeArchive(Writer::Ustar, {{"a.txt", "first\n"}, {"b.txt", second}});
    // Cuts inside the second member's data: 512 bytes of header and a 512-byte padded block for
    // a.txt, 512 bytes of header for b.txt, then 1,000 of its 5,000 bytes.
    const std::string cut = tar.substr(0, 512 + 512 + 512 + 1000);
    TextResult r;
    const std::string out =
        CaptureDebug([&] { r = CompressTar().GetTextFromBuffer("t", cut, Size(cut), "", 1); });
    // The 1,000 bytes that were there are dropped with the broken member, while the text of the
    // complete member before it stays.
    EXPECT_EQ(r.text, "first\n");
    EXPECT_NE(out.find("[tar] Error reading content of sub file: "), std::string::npos);
}

// The link points to a.txt, whose text must appear once: a link is not followed, and neither it
// nor the directory nor the empty file adds anything.
TEST(TarWalker, SymlinksDirectoriesAndEmptyFiles) {
    const std::string tar = MakeArchive(Writer::Ustar, {{"d", "", MemberKind::Dir},
                                                        {"l", "a.txt", MemberKind::Symlink},
                                                        {"e.txt", ""},
                                                        {"a.txt", "text\n"}});
    EXPECT_EQ(CompressTar().GetTextFromBuffer("t", tar, Size(tar), "", 1).text, "text\n");
}

TEST(GzWalker, TarGzOnBothWalks) {
    const std::string tgz =
        Gzip(MakeArchive(Writer::Ustar, {{"a.txt", "one\n"}, {"b.txt", "two\n"}}));
    ScratchDir dir;
    const std::string path = dir.File("a.tar.gz", tgz);
    // This call names no extractor and relies on the type being detected from the file; the
    // handler walk below is started on CompressGz directly.
    EXPECT_EQ(ExtractTextFromFile(path, Size(tgz)).text, "one\ntwo\n");
    Seen seen;
    const std::string out = CaptureDebug([&] {
        CompressGz().GetTextFromFileWithCallback(path, Size(tgz), "", 1, seen.Handler(), nullptr);
    });
    EXPECT_EQ(seen.Joined(), "one\ntwo\n");
    // A gzip stream holding a tar and one holding a plain file are announced differently, so the
    // two checks together prove which branch was taken.
    EXPECT_NE(out.find(path + " 是一个.tar.gz压缩文件!\n"), std::string::npos);
    EXPECT_EQ(out.find("这是一个纯.gz压缩文件!"), std::string::npos);
}

// The file name stored in the gzip header is treated like a member name: x.log is filtered out of
// the handler walk, while a stream named y.txt, or with no name, passes. Two gzip members one
// after the other read as a single text.
TEST(GzWalker, PlainGzipAndTheHeaderName) {
    const struct {
        const char* what;
        std::string gz;
        std::string handlerText;  // the plain walk always reads the text
    } cases[] = {
        {"named x.log", Gzip("log text\n", "x.log"), ""},
        {"named y.txt", Gzip("log text\n", "y.txt"), "log text\n"},
        {"no name", Gzip("log text\n"), "log text\n"},
        {"two members", Gzip("log ") + Gzip("text\n"), "log text\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CompressGz().GetTextFromBuffer("g", c.gz, Size(c.gz), "", 1).text, "log text\n");
        Seen seen;
        CallbackResult r;
        const std::string out = CaptureDebug([&] {
            r = CompressGz().GetTextFromBufferWithCallback("g", c.gz, Size(c.gz), "", 1,
                                                           seen.Handler(), nullptr);
        });
        EXPECT_EQ(seen.Joined(), c.handlerText);
        // The content is first tried as a tar. For plain gzip that attempt fails and is logged,
        // and the walk then carries on with the content as one file, so this line is part of a
        // normal run.
        EXPECT_NE(out.find("检测文件格式是否为tar失败: "), std::string::npos);
        EXPECT_NE(out.find("g 这是一个纯.gz压缩文件!\n"), std::string::npos);
    }
}

// The damage shows at different points: bytes that are not gzip fail when the reader is created, a
// stream cut in half only while its content is read. In both cases the plain walk returns neither
// text nor elapsed time, so the part decompressed before the cut is not handed out.
TEST(GzWalker, DamagedStreams) {
    const std::string gz = Gzip(std::string(100000, 'a'));
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"not gzip", "plain bytes", "Error creating gz reader: "},
        {"truncated", gz.substr(0, gz.size() / 2), "[gz] Error reading content of sub file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextResult r;
        const std::string out = CaptureDebug(
            [&] { r = CompressGz().GetTextFromBuffer("g", c.bytes, Size(c.bytes), "", 1); });
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.elapsed, "");
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST(HandlerWalk, StopsAtTheMemberWhoseHandlerAnswersOne) {
    const std::vector<Member> members{
        {"a.txt", "first\n"}, {"b.txt", "second\n"}, {"c.txt", "third\n"}};
    const struct {
        const char* mime;
        std::string bytes;
    } cases[] = {
        {"application/zip", MakeArchive(Writer::Zip, members)},
        {"application/x-tar", MakeArchive(Writer::Ustar, members)},
        {"application/gzip", Gzip(MakeArchive(Writer::Ustar, members))},
        {"application/x-7z-compressed", MakeArchive(Writer::SevenZip, members)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime);
        Seen seen;
        // Answers 1 for the middle member only, so a walk that ignored the answer would go on to
        // "third" and be noticed.
        seen.answer = [](const std::string& piece) { return piece == "second\n" ? 1 : 0; };
        const CallbackResult r = TextExtractorFactory(c.mime).GetTextFromBufferWithCallback(
            "n", c.bytes, Size(c.bytes), c.mime, 1, seen.Handler(), nullptr);
        // The handler's 1 comes back as the walk's status, also through the two layers of a tar
        // inside gzip. The text stays empty, as the pieces went to the handler.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(seen.Joined(), "first\nsecond\n");
    }
}

TEST(HandlerWalk, FiltersApplyOnlyThere) {
    // The first two members are there to be dropped, one for its /proc/ path and one for its .log
    // suffix; the other two have to pass. The plain walk further down returns all four, in archive
    // order.
    const std::string zip = MakeArchive(Writer::Zip, {{"/proc/x.txt", "prefix\n"},
                                                      {"a.log", "suffix\n"},
                                                      {"b.csv", "csv,text\n"},
                                                      {"c.txt", "kept\n"}});
    Seen seen;
    CompressZip().GetTextFromBufferWithCallback("n", zip, Size(zip), "", 1, seen.Handler(),
                                                nullptr);
    // b.csv is text by content (".txt"), so the type filter keeps it.
    EXPECT_EQ(seen.Joined(), "csv,text\nkept\n");
    EXPECT_EQ(CompressZip().GetTextFromBuffer("n", zip, Size(zip), "", 1).text,
              "prefix\nsuffix\ncsv,text\nkept\n");
}

TEST(ChunkReader, LargeTextArrivesInLineEndedBlocks) {
    std::string lines;
    // 3,670,016 is 3.5 MiB. The loop adds whole lines until that size is reached, so the text ends
    // with a line end and its last piece must too.
    for (int i = 0; lines.size() < 3670016; ++i) lines += "line " + std::to_string(i) + " 机密\n";
    // Three full blocks of 1 MiB and 100 bytes more. Each full block has no line end to cut at and
    // prints the message, which makes 3; the short rest prints none.
    std::string noLineEnd(3 * 1048576 + 100, 'z');
    const struct {
        const char* what;
        std::string text;
        // A lower bound, not an exact count: 3.5 MiB in blocks of at most 1 MiB cannot arrive in
        // fewer than 4 pieces.
        size_t minPieces;
        size_t noLineEndMessages;
    } cases[] = {
        {"3.5 MiB of short lines", lines, 4, 0},
        {"3 MiB without a line end", noLineEnd, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = MakeArchive(Writer::Zip, {{"big.txt", c.text}});
        Seen seen;
        const std::string out = CaptureDebug([&] {
            CompressZip().GetTextFromBufferWithCallback("n", zip, Size(zip), "", 1, seen.Handler(),
                                                        nullptr);
        });
        // Cutting at line ends must neither lose nor repeat a byte, so the joined pieces equal the
        // member.
        EXPECT_EQ(seen.Joined(), c.text);
        EXPECT_GE(seen.pieces.size(), c.minPieces);
        if (c.noLineEndMessages == 0) {
            for (size_t i = 0; i < seen.pieces.size(); ++i)
                EXPECT_EQ(seen.pieces[i].back(), '\n') << i;
            // A line here is at most 19 bytes long ("line ", six digits, a space, two characters
            // of three bytes, the line end). A block cut back to its last line end is thus shorter
            // than 1 MiB by less than that, and 64 leaves room.
            EXPECT_GT(seen.pieces[0].size(), 1048576u - 64);  // cut at the last line end
        }
        size_t messages = 0;
        for (size_t at = 0; (at = out.find("当前文本块不存在行结束符!", at)) != std::string::npos;
             ++at)
            ++messages;
        EXPECT_EQ(messages, c.noLineEndMessages);
    }
}

TEST(ChunkReader, FinalBlockIsIdentifiedAgain) {
    // The first 32 KiB are text; the rest makes the whole block binary, which the
    // type filter refuses at the end of the data.
    std::string data(40000, 'a');
    data += std::string(10, '\0');
    // The zeros start at byte 40,000, far behind the part used for sniffing, so the member counts
    // as text and arrives whole: 40,000 + 4,000 bytes, zeros included.
    const std::string zip =
        MakeArchive(Writer::Zip, {{"a.txt", std::string(40000, 'a') + std::string(4000, '\0')}});
    Seen seen;
    CompressZip().GetTextFromBufferWithCallback("n", zip, Size(zip), "", 1, seen.Handler(),
                                                nullptr);
    // Sniffed from its first 3,072 bytes, the final block is still text.
    EXPECT_EQ(seen.Joined().size(), 44000u);
    // The reverse order: the 4,000 leading zeros fill the whole sniffed part, so the member is
    // taken as binary and the type filter drops it, letters and all.
    const std::string bin =
        MakeArchive(Writer::Zip, {{"b.bin", std::string(4000, '\0') + std::string(40000, 'a')}});
    Seen none;
    CompressZip().GetTextFromBufferWithCallback("n", bin, Size(bin), "", 1, none.Handler(),
                                                nullptr);
    EXPECT_TRUE(none.pieces.empty());
}

TEST(ExtractionLimits, MemberAndTotalBounds) {
    const std::string zip = MakeArchive(Writer::Zip, {{"a.txt", std::string(100000, 'a')},
                                                      {"b.txt", std::string(100000, 'b')},
                                                      {"c.txt", std::string(100000, 'c')}});
    const Source source = Source::Buffer("n", zip, Size(zip));
    // The total comes first, the bound per member second. Each run sets one of them to 1 << 30,
    // far above the 300,000 bytes in the archive, so that only the other can take effect.
    auto bounded = [](int64_t total, int64_t perMember) {
        ExtractionOptions options;
        options.bounds = {total, perMember};
        return options;
    };
    {
        Extraction run(ExtractorRegistry::Library(), bounded(1 << 30, 30000));
        TextResult r;
        const std::string out =
            CaptureDebug([&] { r = CompressZip().Run(source, ExtractContext::Start(run)); });
        // A member over its bound is cut, not dropped, and the walk goes on to the next one:
        // 30,000 bytes of each of the three.
        EXPECT_EQ(r.text,
                  std::string(30000, 'a') + std::string(30000, 'b') + std::string(30000, 'c'));
        EXPECT_NE(out.find(std::string(kMemberLimitMessage) + " 30000\n"), std::string::npos);
        // Each member cut is noted where it lies.
        std::vector<std::string> cut;
        // The notes are collected in the Extraction, and each block creates its own, so the notes
        // of one run cannot turn up in the next.
        for (const UnreadPart& p : run.TakeUnread())
            if (p.reason == Unread::SizeLimit) cut.push_back(p.where);
        EXPECT_EQ(cut, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
    {
        Extraction run(ExtractorRegistry::Library(), bounded(150000, 1 << 30));
        TextResult r;
        const std::string out =
            CaptureDebug([&] { r = CompressZip().Run(source, ExtractContext::Start(run)); });
        // The total runs out inside b.txt: 100,000 bytes of a.txt leave 50,000 for it, and c.txt
        // gives nothing.
        EXPECT_EQ(r.text, std::string(100000, 'a') + std::string(50000, 'b'));
        EXPECT_NE(out.find(std::string(kArchiveLimitMessage) + " 150000\n"), std::string::npos);
        const auto unread = run.TakeUnread();
        // Reaching the total is noted once for the run; c.txt, left out entirely, adds no second
        // note.
        ASSERT_EQ(unread.size(), 1u);
        EXPECT_EQ(unread[0].reason, Unread::TotalLimit);
    }
    {
        // The bound per member cuts the handler walk at the same places as the plain walk.
        Extraction run(ExtractorRegistry::Library(), bounded(1 << 30, 30000));
        Seen seen;
        CompressZip().RunWithHandler(source, ExtractContext::Start(run), {seen.Handler(), nullptr});
        EXPECT_EQ(seen.Joined(),
                  std::string(30000, 'a') + std::string(30000, 'b') + std::string(30000, 'c'));
    }
}

}  // namespace
}  // namespace dlp::doctotext::compress
