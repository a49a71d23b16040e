#include "doctotext/compressextractor/ZipDeflateSource.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>

#include "common/UniqueFd.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/ScratchDir.hpp"
#include "support/SourceRead.hpp"
#include "support/Words.hpp"

namespace dlp::doctotext::compress {
namespace {

using dlp::testing::Words;
using test::ScratchDir;
using testing::MakeArchive;
using testing::Writer;

// Stands for libarchive's data of the member: any use of it shows.
class FailingSource final : public ByteSource {
  public:
    Result<size_t> Read(char*, size_t) override { return Fail("fallback used"); }
};

// A member libarchive's writer deflated (with zlib) comes out whole from ISA-L
// alone; one whose CRC or size does not match is handed to the fallback, having
// given nothing of its last kHoldBack bytes.
TEST(ZipDeflateSource, InflatesWithoutFallbackAndHoldsBackTheUnchecked) {
    if (!ZipDeflateSource::Available()) GTEST_SKIP() << "built without ISA-L";
    const std::string data = Words(3u << 20, 7);
    const std::string zip = MakeArchive(Writer::Zip, {{"small.txt", "tiny"}, {"w.txt", data}});
    ScratchDir dir;
    UniqueFd fd(::open(dir.File("w.zip", zip).c_str(), O_RDONLY | O_CLOEXEC));
    auto entries = ReadZipDirectory(fd.get());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    const ZipEntry& member = (*entries)[1];
    ASSERT_EQ(member.method, 8);
    ASSERT_LT(member.compressedSize, data.size() / 2);
    auto local = ReadZipLocalHeader(fd.get(), member.localOffset);
    ASSERT_TRUE(local);

    struct Case {
        const char* what;
        void (*damage)(ZipEntry&);
        bool good;
    };
    const Case cases[] = {
        {"as written", [](ZipEntry&) {}, true},
        {"CRC differs", [](ZipEntry& e) { e.crc ^= 1; }, false},
        {"size larger", [](ZipEntry& e) { e.size += 1; }, false},
        {"size smaller", [](ZipEntry& e) { e.size -= 1; }, false},
        {"stream cut short", [](ZipEntry& e) { e.compressedSize -= 100; }, false},
        {"stream goes on", [](ZipEntry& e) { e.compressedSize += 1; }, false},
    };
    FailingSource fallback;
    ZipDeflateSource source;  // reused from one case to the next, as a worker does
    for (const Case& c : cases) {
        ZipEntry e = member;
        c.damage(e);
        source.Start(fd.get(), e, local->dataOffset, fallback);
        const dlp::testing::SourceRead r = dlp::testing::ReadSource(source, 100000);
        if (c.good) {
            EXPECT_EQ(r.error, "") << c.what;
            EXPECT_TRUE(r.bytes == data) << c.what;
        } else {
            EXPECT_EQ(r.error, "fallback used") << c.what;
            EXPECT_LE(r.bytes.size(), data.size() - ZipDeflateSource::kHoldBack) << c.what;
            EXPECT_TRUE(data.starts_with(r.bytes)) << c.what;
        }
    }
}

}  // namespace
}  // namespace dlp::doctotext::compress
