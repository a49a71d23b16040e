#include "doctotext/compressextractor/MemberPrefetch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>

#include "common/UniqueFd.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/compressextractor/ArchiveExtractors.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext::compress {
namespace {

using test::ScratchDir;
using testing::MakeArchive;
using testing::Member;
using testing::MemberKind;
using testing::Writer;

std::string Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

std::string Text(size_t n, std::string_view line) {
    std::string s;
    while (s.size() < n) s += line;
    return s;
}

// Reads up to limit bytes (all when 0) of a member, or the read error's text.
std::string ReadSome(ByteSource& data, size_t limit = 0) {
    std::string out;
    char buf[70000];
    for (;;) {
        const size_t want = limit ? std::min(sizeof buf, limit - out.size()) : sizeof buf;
        if (want == 0) return out;
        auto got = data.Read(buf, want);
        if (!got) return "error: " + got.error().message;
        if (*got == 0) return out;
        out.append(buf, *got);
    }
}

UniqueFd Open(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// The walk's side: headers from its own reader, data from the workers, members read
// whole, in part or not at all, as a walk does.
TEST(MemberPrefetch, MembersArriveWholeWhateverTheWalkSkips) {
    const std::vector<Member> members = {
        {"d/", "", MemberKind::Dir},
        {"a.txt", Text(3u << 20, "机密 alpha line\n")},
        {"empty.txt", ""},
        {"b.bin", Random(5u << 20, 1)},
        {"c.txt", "short 内容\n"},
        {"d.bin", Random(2u << 20, 2)},
        {"e.txt", Text(100, "tail ")},
    };
    enum Take { All, Head, None };
    const Take take[] = {None, All, All, Head, None, Head, All};
    ScratchDir dir;
    const std::string path = dir.File("m.zip", MakeArchive(Writer::Zip, members));
    for (unsigned workers : {1u, 2u, 3u}) {
        SCOPED_TRACE(workers);
        UniqueFd fd = Open(path);
        auto walk = ArchiveReader::OverSharedFile(ArchiveFormat::Zip, fd.get());
        ASSERT_TRUE(walk);
        auto ahead = MemberPrefetch::StartWorkers(ArchiveFormat::Zip, fd.get(), workers);
        ASSERT_TRUE(ahead);
        for (int64_t i = 0;; ++i) {
            const auto next = walk->NextHeader();
            if (next.step == ArchiveReader::Step::End) {
                EXPECT_EQ(i, static_cast<int64_t>(members.size()));
                break;
            }
            ASSERT_EQ(next.step, ArchiveReader::Step::Entry);
            const std::string& want = members[static_cast<size_t>(i)].data;
            if (take[i] == All) {
                EXPECT_EQ(ReadSome(ahead->Data(i)), want) << i;
            } else if (take[i] == Head) {
                EXPECT_EQ(ReadSome(ahead->Data(i), 10), want.substr(0, 10)) << i;
            }
            ahead->Done(i);
        }
    }
}

// A member whose bytes do not match its checksum fails with the reader's own error,
// and the members after it still arrive.
TEST(MemberPrefetch, DamagedMemberFailsAlone) {
    const std::string good = Text(1u << 20, "good ");
    std::string zip = MakeArchive(
        Writer::StoredZip, {{"a.txt", good}, {"b.txt", Text(1u << 20, "BAD ")}, {"c.txt", good}});
    zip[zip.find("BAD BAD") + 2] = 'X';
    // The sequential reader's error for the damaged member.
    auto reference = ArchiveReader::OverBuffer(ArchiveFormat::Zip, zip);
    ASSERT_TRUE(reference);
    reference->NextHeader();
    reference->NextHeader();
    const std::string damaged = ReadSome(reference->Data());
    ASSERT_TRUE(damaged.starts_with("error: ")) << damaged.substr(0, 40);

    ScratchDir dir;
    UniqueFd fd = Open(dir.File("d.zip", zip));
    auto walk = ArchiveReader::OverSharedFile(ArchiveFormat::Zip, fd.get());
    ASSERT_TRUE(walk);
    auto ahead = MemberPrefetch::StartWorkers(ArchiveFormat::Zip, fd.get(), 2);
    ASSERT_TRUE(ahead);
    const std::string want[] = {good, damaged, good};
    for (int64_t i = 0; i < 3; ++i) {
        ASSERT_EQ(walk->NextHeader().step, ArchiveReader::Step::Entry);
        EXPECT_EQ(ReadSome(ahead->Data(i)), want[i]) << i;
        ahead->Done(i);
    }
}

// Over a file large enough for the workers, the walk gives what the same bytes give
// from a buffer (walked on one thread); a keyword check that stops at the first
// member with its word leaves no worker behind.
TEST(ZipWalker, FileWalkedAheadEqualsBufferWalk) {
    std::vector<Member> members;
    for (int i = 0; i < 12; ++i) {
        members.push_back(
            {"t" + std::to_string(i) + ".txt",
             Text(size_t{300000} * (i % 3 + 1), "第" + std::to_string(i) + "行 text\n")});
        members.push_back({"r" + std::to_string(i) + ".bin", Random(1u << 20, i)});
    }
    members.push_back({"inner.zip", MakeArchive(Writer::Zip, {{"x.txt", "绝密 inside\n"}})});
    members.push_back({"last.txt", "绝密 last\n"});
    const std::string zip = MakeArchive(Writer::Zip, members);
    ASSERT_GT(zip.size(), 8u << 20);
    ScratchDir dir;
    const std::string path = dir.File("big.zip", zip);
    const auto size = static_cast<int64_t>(zip.size());
    const TextResult fromFile = CompressZip().GetTextFromFile(path, size, "", 1);
    const TextResult fromBuffer = CompressZip().GetTextFromBuffer(path, zip, size, "", 1);
    EXPECT_EQ(fromFile.text, fromBuffer.text);
    EXPECT_NE(fromFile.text.find("绝密 inside\n绝密 last\n"), std::string::npos);

    for (const char* word : {"第0行", "第7行", "绝密 last"}) {
        std::string seen;
        const StreamedExtraction r =
            ExtractTextFromFileInPieces(path, size, [&](std::string_view p) {
                seen.append(p);
                return seen.find(word) == std::string::npos;
            });
        EXPECT_TRUE(r.stopped) << word;
        EXPECT_EQ(seen, fromFile.text.substr(0, seen.size())) << word;
    }
}

// A .tar.gz large enough to be inflated on its own thread gives what the same bytes
// give from a buffer; cut short, it gives nothing, as from a buffer, while a keyword
// check has seen the members before the cut.
TEST(GzWalker, LargeFileInflatedAheadEqualsBufferWalk) {
    std::vector<Member> members;
    for (int i = 0; i < 6; ++i) {
        members.push_back({"r" + std::to_string(i) + ".bin", Random(2u << 20, i + 40)});
        members.push_back({"t" + std::to_string(i) + ".txt",
                           Text(500000, "第" + std::to_string(i) + "段 text\n")});
    }
    const std::string tgz = testing::Gzip(MakeArchive(Writer::Ustar, members));
    ASSERT_GT(tgz.size(), 8u << 20);
    const std::string cut = tgz.substr(0, tgz.size() - 1000);
    ScratchDir dir;
    for (const std::string* bytes : {&tgz, &cut}) {
        const std::string path = dir.File("a.tar.gz", *bytes);
        const auto size = static_cast<int64_t>(bytes->size());
        const TextResult fromFile = CompressGz().GetTextFromFile(path, size, "", 1);
        const TextResult fromBuffer = CompressGz().GetTextFromBuffer(path, *bytes, size, "", 1);
        EXPECT_EQ(fromFile.text, fromBuffer.text);
        EXPECT_EQ(fromFile.text.empty(), bytes == &cut);
        std::string seen;
        ExtractTextFromFileInPieces(path, size, [&](std::string_view p) {
            seen.append(p);
            return true;
        });
        EXPECT_NE(seen.find("第4段 text\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace dlp::doctotext::compress
