#include "doctotext/compressextractor/MemberPrefetch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>

#include "common/UniqueFd.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/compressextractor/ArchiveExtractors.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/ScratchDir.hpp"
#include "support/SourceRead.hpp"
#include "support/Words.hpp"
#include "support/ZipBytes.hpp"

namespace dlp::doctotext::compress {
namespace {

using dlp::testing::Le16At;
using dlp::testing::Le32At;
using dlp::testing::PutLe32;
using dlp::testing::Words;
using test::ScratchDir;
using testing::CentralEntryOf;
using testing::MakeArchive;
using testing::Member;
using testing::MemberKind;
using testing::ReverseCentralDirectory;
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

// Reads up to limit bytes (all when 0) of a member, or the read error's text (the
// bytes before an error depend on the sizes of the reads).
std::string ReadSome(ByteSource& data, size_t limit = 0) {
    const dlp::testing::SourceRead r = dlp::testing::ReadSource(data, 70000, limit);
    return r.error.empty() ? r.bytes : "error: " + r.error;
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

// Every entry of a ZIP file as its reader gives it (0 workers), or as the walk gets it
// through the workers: name, then data and error.
std::vector<std::string> Entries(const std::string& zip, unsigned workers) {
    std::vector<std::string> out;
    ScratchDir dir;
    UniqueFd fd = Open(dir.File("e.zip", zip));
    auto walk = ArchiveReader::OverSharedFile(ArchiveFormat::Zip, fd.get());
    if (!walk) return {"open: " + walk.error().message};
    auto ahead =
        workers ? MemberPrefetch::StartWorkers(ArchiveFormat::Zip, fd.get(), workers) : nullptr;
    for (int64_t i = 0;;) {
        const auto next = walk->NextHeader();
        if (next.step == ArchiveReader::Step::Skip) {
            out.push_back("skip: " + next.error.message);
            continue;
        }
        if (next.step != ArchiveReader::Step::Entry) {
            out.push_back("end: " + next.error.message);
            return out;
        }
        out.push_back(archive_entry_pathname(next.entry));
        out.push_back(ReadSome(ahead ? ahead->Data(i) : walk->Data()));
        if (ahead) ahead->Done(i);
        ++i;
    }
}

// Entries in short: each one's length and what follows its last "error: ".
std::string Summary(const std::vector<std::string>& entries) {
    std::string out;
    for (const std::string& e : entries) {
        const size_t error = e.rfind("error: ");
        out += std::to_string(e.size()) +
               (error == std::string::npos ? "" : " " + e.substr(error)) + "\n";
    }
    return out;
}

// The same entries; where they differ, the first difference.
void ExpectSame(const std::vector<std::string>& got, const std::vector<std::string>& want,
                unsigned workers) {
    ASSERT_EQ(got.size(), want.size()) << workers;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        size_t at = 0;
        while (at < got[i].size() && at < want[i].size() && got[i][at] == want[i][at]) ++at;
        ADD_FAILURE() << workers << " workers, entry " << i << " of " << got[i].size()
                      << " bytes, wanted " << want[i].size() << ", differs at " << at << ": "
                      << got[i].substr(at, 60) << " | " << want[i].substr(at, 60);
    }
}

// Damage within a member's data, or in what the headers say of it.
struct Damage {
    const char* what;
    Writer writer;
    void (*apply)(std::string& zip, size_t central, size_t data);
};

// A damaged member gives what the sequential reader gives, bytes before the error
// and error, and the members after it still arrive.
TEST(MemberPrefetch, DamagedMemberFailsAlone) {
    const auto header = [](std::string& zip, size_t central, size_t at, uint32_t value) {
        PutLe32(zip, central + 16 + at, value);
        // The local header's copy, where it has one.
        const size_t local = Le32At(zip, central + 42) + 14 + at;
        if (Le32At(zip, local) != 0) PutLe32(zip, local, value);
    };
    static auto patch = header;
    const Damage damages[] = {
        {"stored, a byte changed", Writer::StoredZip,
         [](std::string& z, size_t, size_t d) { z[d + 300000] ^= 0x20; }},
        {"deflate, a byte changed at the start", Writer::Zip,
         [](std::string& z, size_t, size_t d) { z[d + 10] ^= 0x55; }},
        {"deflate, bytes changed in the middle", Writer::Zip,
         [](std::string& z, size_t c, size_t d) {
             for (size_t i = 0; i < 8; ++i) z[d + Le32At(z, c + 20) / 2 + i] ^= 0xA5;
         }},
        {"deflate, stream cut short", Writer::Zip,
         [](std::string& z, size_t c, size_t) { patch(z, c, 4, Le32At(z, c + 20) - 1000); }},
        {"deflate, CRC differs", Writer::Zip,
         [](std::string& z, size_t c, size_t) { patch(z, c, 0, Le32At(z, c + 16) ^ 1); }},
        {"deflate, size differs", Writer::Zip,
         [](std::string& z, size_t c, size_t) { patch(z, c, 8, Le32At(z, c + 24) - 1); }},
    };
    const std::string good = Words(1u << 20, 3);
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string zip = MakeArchive(
            d.writer, {{"a.txt", good}, {"b.txt", Words(3u << 20, 4)}, {"c.txt", good}});
        const size_t central = CentralEntryOf(zip, "b.txt");
        const size_t local = Le32At(zip, central + 42);
        d.apply(zip, central, local + 30 + Le16At(zip, local + 26) + Le16At(zip, local + 28));
        const std::vector<std::string> reference = Entries(zip, 0);
        ASSERT_EQ(reference.size(), 7u);
        ASSERT_EQ(reference[1], good);
        ASSERT_TRUE(reference[3].starts_with("error: ")) << reference[3].substr(0, 40);
        for (unsigned workers : {1u, 2u}) ExpectSame(Entries(zip, workers), reference, workers);
    }
}

// Through the workers, every entry gives what the sequential reader gives, whatever
// the members' compression, ZIP64 fields, encryption, names met twice, or the order
// of the central directory.
TEST(MemberPrefetch, EntriesEqualSequentialReads) {
    const std::vector<Member> members = {
        {"d/", "", MemberKind::Dir},
        {"a.txt", Words(2u << 20, 1)},
        {"empty.txt", ""},
        {"r.bin", Random(1u << 20, 2)},
        {"same.txt", Words(300000, 5)},
        {"same.txt", Words(300000, 6)},  // same name, same size
        {"same.txt", Words(1000, 7)},    // same name, another size
        {"z.txt", "short 内容\n"},
    };
    for (Writer w : {Writer::Zip, Writer::StoredZip, Writer::Zip64, Writer::EncryptedZip}) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(static_cast<int>(w) * 2 + reversed);
            std::string zip = MakeArchive(w, members);
            if (reversed) zip = ReverseCentralDirectory(zip, "d/");
            const std::vector<std::string> reference = Entries(zip, 0);
            ASSERT_EQ(reference.size(), 2 * members.size() + 1);
            if (w != Writer::EncryptedZip) {
                EXPECT_EQ(reference[11], members[5].data);
            }
            for (unsigned workers : {1u, 3u}) {
                const std::vector<std::string> ahead = Entries(zip, workers);
                EXPECT_EQ(Summary(ahead), Summary(reference)) << workers;
                EXPECT_TRUE(ahead == reference) << workers;
            }
        }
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
    // Two members of one name and size: neither is inflated by ISA-L.
    members.push_back({"dup.txt", Text(300000, "dup one\n")});
    members.push_back({"dup.txt", Text(300000, "dup two\n")});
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
            ExtractTextFromFileInPieces(path, size, [&](std::string_view p, std::string_view) {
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
        ExtractTextFromFileInPieces(path, size, [&](std::string_view p, std::string_view) {
            seen.append(p);
            return true;
        });
        EXPECT_NE(seen.find("第4段 text\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace dlp::doctotext::compress
