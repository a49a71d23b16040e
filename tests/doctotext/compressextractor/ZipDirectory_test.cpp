/*
 * Checks the reading of a ZIP's central directory and local headers, first on archives made by a
 * writer and then on copies damaged in one place. The archive's bytes go into a scratch file,
 * since the readers take a file descriptor. ReadZipDirectory yields entries in file order, and the
 * localOffset of an entry is what ReadZipLocalHeader needs to find where that member's data
 * starts. Damage has to come back as a failed result.
 */
#include "doctotext/compressextractor/ZipDirectory.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>

#include "common/UniqueFd.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/ScratchDir.hpp"
#include "support/ZipBytes.hpp"

namespace dlp::doctotext::compress {
namespace {

using namespace testing;
using namespace dlp::testing;
using test::ScratchDir;

// Writes the bytes to a file, reads its directory and returns the entries or the error. The
// descriptor closes before the scratch directory goes, as locals are destroyed in reverse order.
Result<std::vector<ZipEntry>> DirectoryOf(const std::string& zip) {
    ScratchDir dir;
    UniqueFd fd(::open(dir.File("z.zip", zip).c_str(), O_RDONLY | O_CLOEXEC));
    return ReadZipDirectory(fd.get());
}

// The entries in the order of their local headers, whatever the directory's order,
// with the fields of a ZIP64 extra field where the directory has one.
TEST(ZipDirectory, EntriesInFileOrderWithZip64Fields) {
    const std::vector<Member> members = {
        {"a.txt", std::string(5000, 'a')}, {"b/", "", MemberKind::Dir}, {"c.txt", "ccc"}};
    // Covers deflated members, the ZIP64 form and stored members; the same expectations hold for
    // the three except for the method.
    for (Writer w : {Writer::Zip, Writer::Zip64, Writer::StoredZip}) {
        const std::string zip = ReverseCentralDirectory(MakeArchive(w, members), "a.txt");
        // Makes sure the reversal took effect: the record of a.txt must be the last central one.
        // Without this the order check could pass on a directory that was in file order from the
        // start.
        ASSERT_EQ(CentralEntryOf(zip, "a.txt"), zip.rfind("PK\1\2"));
        auto entries = DirectoryOf(zip);
        ASSERT_TRUE(entries) << entries.error().message;
        ASSERT_EQ(entries->size(), 3u);
        EXPECT_EQ((*entries)[0].name, "a.txt");
        EXPECT_EQ((*entries)[0].size, 5000u);
        EXPECT_EQ((*entries)[0].method, w == Writer::StoredZip ? 0 : 8);
        EXPECT_EQ((*entries)[2].name, "c.txt");
        EXPECT_EQ((*entries)[2].crc, 0x2fbba4edu);  // crc32("ccc")
        // The directory entry "b/" keeps its place between the two files, so its header comes
        // before that of c.txt.
        EXPECT_LT((*entries)[1].localOffset, (*entries)[2].localOffset);
    }
}

// Every malformed directory is an error, read within the file.
TEST(ZipDirectory, HostileDirectoriesAreErrors) {
    const std::vector<Member> members = {{"a.txt", std::string(3000, 'a')}, {"b.txt", "bb"}};
    const std::string zip = MakeArchive(Writer::Zip, members);
    const std::string zip64 = MakeArchive(Writer::Zip64, members);
    // The cases below overwrite fields at fixed distances from these signatures. The searches run
    // from the end because the end records follow the members and the directory.
    const size_t end = zip.rfind("PK\5\6");
    const size_t central = CentralEntryOf(zip, "b.txt");
    const size_t record = zip64.rfind("PK\6\6");
    const size_t locator = zip64.rfind("PK\6\7");
    ASSERT_NE(end, std::string::npos);
    ASSERT_NE(record, std::string::npos);
    ASSERT_NE(locator, std::string::npos);
    // Both archives must be readable before they are damaged, so that a failure below comes from
    // the damage.
    ASSERT_TRUE(DirectoryOf(zip));
    ASSERT_TRUE(DirectoryOf(zip64));
    struct Case {
        const char* what;
        const std::string* base;
        std::function<void(std::string&)> damage;
    };
    // Makes a damage step that overwrites four bytes. Position and value are captured by copy
    // because the returned function is called later, in the loop.
    const auto u32 = [](size_t at, uint32_t v) {
        return [=](std::string& z) { PutLe32(z, at, v); };
    };
    const auto u16 = [](size_t at, uint16_t v) {
        return [=](std::string& z) { PutLe16(z, at, v); };
    };
    // Most cases change one field of a good archive. The ZIP64 entry count is eight bytes at
    // record + 32, so writing 1 at record + 36 sets its upper half and adds 4294967296 entries. In
    // "ZIP64 fields missing" the size 0xFFFFFFFF refers to an extra field that the plain zip
    // doesn't have.
    const Case cases[] = {
        {"empty file", &zip, [](std::string& z) { z.clear(); }},
        {"end record cut", &zip, [](std::string& z) { z.resize(z.size() - 5); }},
        {"directory past the end", &zip, u32(end + 16, 0x7FFFFFF0)},
        {"directory larger than the file", &zip, u32(end + 12, 0x7FFFFFF0)},
        {"directory not where it is said to be", &zip, u32(end + 16, Le32At(zip, end + 16) - 1)},
        {"more entries than fit", &zip, u16(end + 10, 0xFFFF)},
        {"one entry too many", &zip, u16(end + 10, 3)},
        {"name past the directory", &zip, u16(central + 28, 0xFFFF)},
        {"extra field past the directory", &zip, u16(central + 30, 0xFFFF)},
        {"local header past the end", &zip, u32(central + 42, static_cast<uint32_t>(zip.size()))},
        {"compressed size past the end", &zip, u32(central + 20, 0x7FFFFFF0)},
        {"ZIP64 fields missing", &zip, u32(central + 20, 0xFFFFFFFF)},
        {"ZIP64 locator past the end", &zip64, u32(locator + 8, 0xFFFFFF00)},
        {"ZIP64 record missing", &zip64, u32(record, 0)},
        {"ZIP64 directory past the end", &zip64, u32(record + 48, 0xFFFFFF00)},
        {"ZIP64 entry count too large", &zip64, u32(record + 36, 1)},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so damage doesn't pile up and the base stays good for the
        // next one.
        std::string bytes = *c.base;
        c.damage(bytes);
        EXPECT_FALSE(DirectoryOf(bytes)) << c.what;
    }
}

// A local header gives its own fields and where the data starts; one out of the
// file or without its signature is an error.
TEST(ZipDirectory, LocalHeaders) {
    const std::string zip = MakeArchive(Writer::Zip64, {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    ScratchDir dir;
    UniqueFd fd(::open(dir.File("z.zip", zip).c_str(), O_RDONLY | O_CLOEXEC));
    auto entries = ReadZipDirectory(fd.get());
    ASSERT_TRUE(entries);
    auto local = ReadZipLocalHeader(fd.get(), (*entries)[1].localOffset);
    ASSERT_TRUE(local) << local.error().message;
    EXPECT_EQ(local->entry.name, "b.txt");
    EXPECT_TRUE(local->zip64);
    // The fixed part of a local header is 30 bytes and the name comes after it, so the data must
    // start later than that.
    EXPECT_GT(local->dataOffset, (*entries)[1].localOffset + 30);
    // Offset 1 misses the signature, size - 10 leaves too little room for a header and size is the
    // end of the file. The largest value would wrap if 30 were added to it, giving 29, which lies
    // inside the file.
    for (uint64_t bad :
         {uint64_t{1}, uint64_t{zip.size() - 10}, uint64_t{zip.size()}, ~uint64_t{0}})
        EXPECT_FALSE(ReadZipLocalHeader(fd.get(), bad)) << bad;
}

}  // namespace
}  // namespace dlp::doctotext::compress
