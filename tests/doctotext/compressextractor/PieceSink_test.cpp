// The front door streams archives: each member's text is handed over as the walk
// extracts it, the pieces joined are the plain walk's text, and a handler that
// stops ends the walk before later members are read.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "doctotext/DocToText.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::CaptureDebug;
using testing::Gzip;
using testing::MakeArchive;
using testing::Writer;

constexpr std::string_view kTextAnnouncement = "提取文本: 正在解析text(buffer)文档...";

// Counts matches that do not overlap: after a hit at `at` the search goes on at `at +
// needle.size()`. The needle must not be empty, since an empty one would match at the same place
// forever.
size_t Count(std::string_view haystack, std::string_view needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

// Runs the streaming front door on a file and keeps each piece. The handler answers true while
// fewer than stopAfter pieces are held, so stopAfter 2 gives true after the first piece (1 < 2)
// and false after the second (2 < 2). The default SIZE_MAX never stops the walk.
std::vector<std::string> Pieces(const std::string& path, size_t stopAfter = SIZE_MAX,
                                bool* stopped = nullptr) {
    std::vector<std::string> pieces;
    const StreamedExtraction s =
        ExtractTextFromFileInPieces(path, 0, [&](std::string_view p, std::string_view) {
            // Copied into a string of its own, because the vector outlives the view the handler is
            // given.
            pieces.emplace_back(p);
            // Compared after the piece is stored, so the piece that causes the stop is part of the
            // result.
            return pieces.size() < stopAfter;
        });
    if (stopped) *stopped = s.stopped;
    return pieces;
}

std::string Joined(const std::vector<std::string>& pieces) {
    std::string s;
    for (const std::string& p : pieces) s += p;
    return s;
}

TEST(ArchivePieces, OnePiecePerMemberJoinedAsThePlainWalk) {
    ScratchDir dir;
    const std::string inner =
        MakeArchive(Writer::Zip, {{"n1.txt", "inner one\n"}, {"n2.txt", "inner two\n"}});
    const std::string tar =
        MakeArchive(Writer::Ustar, {{"t1.txt", "tar one\n"}, {"t2.txt", "tar two\n"}});
    // Expected pieces by archive. Nested archives add their members' pieces in place, between
    // those of the outer texts, and an empty member adds no piece at all, not an empty one.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> pieces;
    } cases[] = {
        {"zip of texts",
         MakeArchive(Writer::Zip,
                     {{"a.txt", "first 机密\n"}, {"b.txt", "second\n"}, {"c.txt", "third\n"}}),
         {"first 机密\n", "second\n", "third\n"}},
        {"zip with a nested zip and tar.gz between texts",
         MakeArchive(Writer::Zip, {{"a.txt", "outer\n"},
                                   {"in.zip", inner},
                                   {"in.tar.gz", Gzip(tar)},
                                   {"z.txt", "last\n"}}),
         {"outer\n", "inner one\n", "inner two\n", "tar one\n", "tar two\n", "last\n"}},
        {"tar.gz", Gzip(tar), {"tar one\n", "tar two\n"}},
        {"7z",
         MakeArchive(Writer::SevenZip, {{"a.txt", "seven\n"}, {"b.txt", "zip\n"}}),
         {"seven\n", "zip\n"}},
        {"gzip of a text", Gzip("plain gz text\n"), {"plain gz text\n"}},
        {"zip of empty members", MakeArchive(Writer::Zip, {{"a.txt", ""}, {"b.txt", ""}}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("archive", c.bytes);
        // Starts as the wrong answer, so the check below passes only if Pieces really stored the
        // walk's own flag.
        bool stopped = true;
        const std::vector<std::string> pieces = Pieces(path, SIZE_MAX, &stopped);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_FALSE(stopped);
        EXPECT_EQ(Joined(pieces), ExtractTextFromFile(path, 0).text);
    }
}

TEST(ArchivePieces, StopEndsTheWalkBeforeLaterMembers) {
    ScratchDir dir;
    const std::string inner =
        MakeArchive(Writer::Zip, {{"n1.txt", "inner one\n"}, {"n2.txt", "inner two\n"}});
    // The nested archive stands second and holds two texts, so a stop at the second piece falls
    // inside it, with n2.txt, c.txt and d.txt still unread.
    const std::string path = dir.File("a.zip", MakeArchive(Writer::Zip, {{"a.txt", "one\n"},
                                                                         {"in.zip", inner},
                                                                         {"c.txt", "three\n"},
                                                                         {"d.txt", "four\n"}}));
    const struct {
        size_t stopAfter;
        std::vector<std::string> pieces;
        size_t textMembersRead;
    } cases[] = {
        {1, {"one\n"}, 1},
        {2, {"one\n", "inner one\n"}, 2},  // inside the nested archive: both levels end
        {3, {"one\n", "inner one\n", "inner two\n"}, 3},
        {SIZE_MAX, {"one\n", "inner one\n", "inner two\n", "three\n", "four\n"}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAfter);
        std::vector<std::string> pieces;
        bool stopped = false;
        // CaptureDebug gives back what was printed, so the pieces and the flag leave the lambda
        // through variables declared outside it.
        const std::string printed =
            CaptureDebug([&] { pieces = Pieces(path, c.stopAfter, &stopped); });
        EXPECT_EQ(pieces, c.pieces);
        // A limit that is reached counts as a stop even on the last possible piece; SIZE_MAX is
        // larger than the five pieces, so that case must report false.
        EXPECT_EQ(stopped, c.stopAfter <= c.pieces.size());
        // Each text member read is announced once; none after the stop.
        EXPECT_EQ(Count(printed, kTextAnnouncement), c.textMembersRead);
    }
}

TEST(ArchivePieces, ATarGzIsWalkedAsItIsDecompressed) {
    // A member that does not compress, between two texts: the gzip stream is cut in it.
    std::mt19937 rng(7);
    // 256 KiB of noise outweighs both texts and their tar headers, so half of the compressed
    // stream ends within b.bin: a.txt lies whole before the cut and c.txt after it.
    std::string noise(256 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    const std::string tgz = Gzip(
        MakeArchive(Writer::Ustar, {{"a.txt", "first\n"}, {"b.bin", noise}, {"c.txt", "third\n"}}));
    ScratchDir dir;
    const std::string whole = dir.File("whole.tar.gz", tgz);
    // The binary member yields no piece, so only the two texts arrive.
    EXPECT_EQ(Pieces(whole), (std::vector<std::string>{"first\n", "third\n"}));
    EXPECT_EQ(Pieces(whole, 1), std::vector<std::string>{"first\n"});

    // What came before the break was searched; the walk's text is still that of a
    // broken stream: none.
    const std::string cut = dir.File("cut.tar.gz", tgz.substr(0, tgz.size() / 2));
    std::string printed;
    std::vector<std::string> pieces;
    printed = CaptureDebug([&] { pieces = Pieces(cut); });
    // The first text was handed over before the break was met, and handing over cannot be undone;
    // the plain walk, which returns its text at the end, gives an empty one for the same file.
    EXPECT_EQ(pieces, std::vector<std::string>{"first\n"});
    EXPECT_NE(printed.find("[gz] Error reading content of sub file: "), std::string::npos);
    EXPECT_EQ(ExtractTextFromFile(cut, 0).text, "");
}

}  // namespace
}  // namespace dlp::doctotext
