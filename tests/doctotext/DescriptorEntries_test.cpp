// The front door over an open descriptor: every format is read through the
// descriptor alone (the file is unlinked first, so no open by path can succeed),
// whatever its offset, and gives what the path entry gives on the same file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/FileIO.hpp"
#include "common/UniqueFd.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/KeywordCheck.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/Fixture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::MakeArchive;
using testing::Writer;

// An unopenable path gives an empty string, not an error, because the iterator of a failed stream
// equals the end iterator at once. A misplaced fixture therefore shows up later, as a keyword not
// found or a wrong MIME type.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const char* name) {
    return ReadFile(testing::Fixture(name));
}

// The standard fixes the output of mt19937 for a given seed, so each run builds the same bytes.
// Such bytes hardly compress, which keeps an archive made from them about as large as its members.
std::string Random(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// The pieces in order, each with where it comes from.
using Pieces = std::vector<std::pair<std::string, std::string>>;

// Turned into strings, two lists of unread parts can be compared with one EXPECT_EQ, which then
// prints the texts that differ. Order counts in that comparison.
std::vector<std::string> Described(const std::vector<UnreadPart>& parts) {
    std::vector<std::string> out;
    for (const UnreadPart& p : parts) out.push_back(p.Describe());
    return out;
}

// A null keyword means that the check must not report a hit. A null mimeType only drops the
// comparison with a fixed name; the entries must still agree with one another on the type.
struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    const char* keyword;  // the keyword the file holds (null: none)
    const char* mimeType;
};

std::vector<Case> Cases() {
    // A text of several read chunks, its keyword in the last one.
    std::string longText;
    while (longText.size() < (5u << 19)) longText += "an ordinary line of text\n";
    // 5u << 19 is 2,621,440 and the filler line has 25 bytes, so the loop stops after 104,858
    // lines, at 2,621,450 bytes. A reader that gives up before the end misses the keyword.
    longText += "the 机密 line\n";
    // A ZIP large enough to be inflated ahead on worker threads that share one
    // descriptor.
    std::vector<testing::Member> big;
    // Five members of 2,097,152 bytes, each with its own seed so that no two are alike. The
    // keyword is in the member after them, so it is found only if the reader gets past some 10
    // MiB.
    for (unsigned i = 0; i < 5; ++i) big.push_back({"r" + std::to_string(i), Random(2u << 20, i)});
    big.push_back({"last.txt", "绝密 at the end\n"});
    const std::string inner = MakeArchive(Writer::Zip, {{"x.txt", "机密 inside\n"}});
    return {
        {"utf-8 text", "a.txt", longText, "机密", "text/plain; charset=utf-8"},
        {"gbk text", "b.txt", "\xBB\xFA\xC3\xDC\xCE\xC4\xBC\xFE\n", "机密", nullptr},
        {"html", "c.html", Fixture("sample.html"), "机密", "text/html; charset=utf-8"},
        {"xml", "d.xml", "<?xml version=\"1.0\"?><a>x<b>机密</b><!-- note --></a>", "机密",
         nullptr},
        {"json", "e.json", "{\"k\": \"v\", \"n\": [1, \"机密\"]}", "机密", nullptr},
        {"pdf", "f.pdf", Fixture("sample.pdf"), "机密", "application/pdf"},
        {"docx", "g.docx", Fixture("sample.docx"), "机密", nullptr},
        {"xlsx", "h.xlsx", Fixture("sheet.xlsx"), "plan", nullptr},
        {"pptx", "i.pptx", Fixture("slides.pptx"), "机密", nullptr},
        {"doc", "j.doc", Fixture("sample.doc"), "机密", nullptr},
        {"xls", "k.xls", Fixture("sheet.xls"), "plan", "application/vnd.ms-excel"},
        {"ppt", "l.ppt", ReadFile(std::string(DLP_FIXTURES_DIR) + "/office/slides.ppt"), "zebra",
         "application/vnd.ms-powerpoint"},
        {"odt", "m.odt", Fixture("sample.odt"), "机密", nullptr},
        {"rtf", "n.rtf", Fixture("sample.rtf"), "机密", nullptr},
        {"zip", "o.zip", Fixture("sample.zip"), "机密", "application/zip"},
        {"tar", "p.tar", Fixture("sample-ustar.tar"), "机密", nullptr},
        {"tar.gz", "q.tar.gz", Fixture("sample.tar.gz"), "机密", nullptr},
        {"tar.xz with a zip inside", "r.tar.xz",
         testing::Compressed(
             MakeArchive(Writer::Ustar, {{"plain.txt", "nothing here\n"}, {"in.zip", inner}}),
             archive_write_add_filter_xz),
         "机密", nullptr},
        {"7z", "s.7z", Fixture("sample.7z"), "机密", nullptr},
        {"large zip inflated ahead", "t.zip", MakeArchive(Writer::Zip, big), "绝密", nullptr},
        {"png", "u.png", Fixture("tiny.png"), nullptr, "image/png"},
    };
}

// What one route, by path or by descriptor, gave for one file through its three entries. The test
// builds two of these and compares them field by field.
struct Seen {
    KeywordVerdict verdict;
    StreamedExtraction pieces;
    Pieces text;
    std::string plain;
};

// Both routes go through this one function, so they are observed in the same order: check, pieces,
// whole text. On the descriptor route the three calls share one descriptor, so each also shows
// that the call before it left the descriptor usable.
template <class CheckFn, class PiecesFn, class PlainFn>
Seen Observe(CheckFn&& check, PiecesFn&& inPieces, PlainFn&& plain) {
    Seen s;
    s.verdict = check();
    // The views own nothing, so they are copied before they are kept. The source goes first in the
    // pair and the text second, the reverse of the handler's arguments. Returning true asks for
    // the next piece.
    s.pieces = inPieces([&](std::string_view piece, std::string_view where) {
        s.text.emplace_back(std::string(where), std::string(piece));
        return true;
    });
    // Only the text is kept, since the elapsed time can differ between two runs on the same file.
    s.plain = plain().text;
    return s;
}

TEST(FrontDoorDescriptor, EveryFormatReadThroughAnUnlinkedFileAtAnyOffset) {
    ScratchDir dir;
    for (const Case& c : Cases()) {
        for (const bool middle : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (middle ? ", offset in the middle" : ""));
            // Written anew for each of the two offsets, because the pass before has unlinked the
            // file.
            const std::string path = dir.File(c.name, c.bytes);
            const auto size = static_cast<int64_t>(c.bytes.size());
            // A case without a keyword still needs one to search for, and a std::string must not
            // be built from a null pointer.
            const KeywordMatcher matcher({c.keyword ? c.keyword : "机密"});

            // The path route has to finish before the unlink below, after which the path opens
            // nothing.
            const Seen byPath = Observe([&] { return CheckFileForKeywords(path, size, matcher); },
                                        [&](const TextPieceHandler& h) {
                                            return ExtractTextFromFileInPieces(path, size, h);
                                        },
                                        [&] { return ExtractTextFromFile(path, size); });

            UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(fd);
            // Unlinking removes only the name: the open descriptor keeps the file's contents
            // alive. The failed open that follows proves that the name is gone.
            ASSERT_EQ(::unlink(path.c_str()), 0);
            ASSERT_FALSE(OpenRegularFile(path));
            // The GBK case has 9 bytes, so its middle is offset 4, just after the four bytes of
            // 机密. A reader that started at the current offset would miss the keyword there.
            const off_t start = middle ? static_cast<off_t>(c.bytes.size() / 2) : 0;
            ASSERT_EQ(::lseek(fd.get(), start, SEEK_SET), start);

            const Seen byFd =
                Observe([&] { return CheckDescriptorForKeywords(fd.get(), path, size, matcher); },
                        [&](const TextPieceHandler& h) {
                            return ExtractTextFromDescriptorInPieces(fd.get(), path, size, h);
                        },
                        [&] { return ExtractTextFromDescriptor(fd.get(), path, size); });

            if (c.mimeType) {
                EXPECT_EQ(byFd.verdict.mimeType, c.mimeType);
            }
            EXPECT_EQ(IdentifyFromDescriptor(fd.get(), path).mimeType, byFd.verdict.mimeType);
            if (c.keyword) {
                EXPECT_EQ(byFd.verdict.kind, KeywordVerdict::Kind::Hit);
                EXPECT_EQ(byFd.verdict.keyword, c.keyword);
            } else {
                // Only a hit is ruled out here. Whether the image counts as checked whole is
                // settled by the comparison with the path's verdict.
                EXPECT_NE(byFd.verdict.kind, KeywordVerdict::Kind::Hit);
            }
            EXPECT_EQ(byFd.verdict.Describe(), byPath.verdict.Describe());
            EXPECT_EQ(byFd.verdict.mimeType, byPath.verdict.mimeType);
            EXPECT_EQ(Described(byFd.verdict.unread), Described(byPath.verdict.unread));
            EXPECT_EQ(byFd.pieces.mimeType, byPath.pieces.mimeType);
            EXPECT_EQ(Described(byFd.pieces.unread), Described(byPath.pieces.unread));
            EXPECT_EQ(byFd.pieces.unreadOmitted, byPath.pieces.unreadOmitted);
            // Stricter than comparing joined text: the pieces must be cut at the same places and
            // name the same sources.
            EXPECT_EQ(byFd.text, byPath.text);
            // Two empty results would pass the comparison above, so a case with a keyword must
            // also have delivered at least one piece.
            EXPECT_FALSE(byFd.text.empty() && c.keyword);
            EXPECT_EQ(byFd.plain, byPath.plain);
            // No reader moved the caller's offset: each read its own dup by position.
            EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), start);
        }
    }
    // An image's recognition, if the pool runs, ends within this test.
    EXPECT_TRUE(ocr::OcrService::Instance().Counter().WaitZero(std::chrono::minutes(2)));
}

// A FIFO (open for reading and writing, so a read would wait for ever) and a
// directory are refused from their descriptors before any read, as their paths are.
TEST(FrontDoorDescriptor, FifoAndDirectoryAreNotRegularFilesWithoutARead) {
    ScratchDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.Dir("folder");
    const KeywordMatcher matcher({"机密"});
    // A directory can be opened only for reading; asking for write access fails with EISDIR.
    for (const auto& [path, flags] : {std::pair{fifo, O_RDWR}, std::pair{folder, O_RDONLY}}) {
        SCOPED_TRACE(path);
        UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
        ASSERT_TRUE(fd);
        const std::string refused = "open " + path + ": not a regular file";

        const Identification id = IdentifyFromDescriptor(fd.get(), path);
        ASSERT_TRUE(id.error);
        EXPECT_EQ(id.error->message, refused);
        EXPECT_TRUE(id.mimeType.empty());

        const KeywordVerdict v = CheckDescriptorForKeywords(fd.get(), path, 0, matcher);
        EXPECT_EQ(v.kind, KeywordVerdict::Kind::NotCheckedWhole);
        // The refusal is reported once, for the file as a whole.
        ASSERT_EQ(v.unread.size(), 1u);
        EXPECT_EQ(v.unread[0].reason, Unread::NotRegularFile);
        EXPECT_EQ(v.unread[0].detail, refused);
        EXPECT_EQ(v.Describe(), CheckFileForKeywords(path, 0, matcher).Describe());

        bool called = false;
        const StreamedExtraction s =
            ExtractTextFromDescriptorInPieces(fd.get(), path, 0, [&](auto, auto) {
                called = true;
                return true;
            });
        EXPECT_FALSE(called);
        // Without this flag, a refused file would look like an empty one to a caller that sees no
        // pieces.
        EXPECT_FALSE(s.Complete());
        EXPECT_TRUE(ExtractTextFromDescriptor(fd.get(), path, 0).text.empty());
    }
}

}  // namespace
}  // namespace dlp::doctotext
