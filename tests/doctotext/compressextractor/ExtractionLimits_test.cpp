// Hostile archives end within the extraction limits, and the other files of a
// group are still checked. Bombs are made at test time (a few MiB each).
#include "doctotext/compressextractor/ExtractionLimits.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <optional>

#include "support/LittleEndian.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext::compress {
namespace {

using test::ScratchDir;

constexpr size_t kMiB = 1 << 20;

using dlp::testing::AppendLe16;
using dlp::testing::AppendLe32;

struct ZipEntry {
    std::string name;
    uint32_t crc;
    uint32_t compressed;
    uint32_t uncompressed;
    uint32_t offset = 0;
};

std::string LocalHeader(const ZipEntry& e) {
    std::string h;
    AppendLe32(h, 0x04034b50);
    AppendLe16(h, 20);
    AppendLe16(h, 0);
    AppendLe16(h, 8);  // deflate
    AppendLe32(h, 0);  // time, date
    AppendLe32(h, e.crc);
    AppendLe32(h, e.compressed);
    AppendLe32(h, e.uncompressed);
    AppendLe16(h, static_cast<uint32_t>(e.name.size()));
    AppendLe16(h, 0);
    return h + e.name;
}

std::string CentralDirectory(const std::vector<ZipEntry>& entries, uint32_t at) {
    std::string cd;
    for (const ZipEntry& e : entries) {
        AppendLe32(cd, 0x02014b50);
        AppendLe16(cd, 20);
        AppendLe16(cd, 20);
        AppendLe16(cd, 0);
        AppendLe16(cd, 8);
        AppendLe32(cd, 0);
        AppendLe32(cd, e.crc);
        AppendLe32(cd, e.compressed);
        AppendLe32(cd, e.uncompressed);
        AppendLe16(cd, static_cast<uint32_t>(e.name.size()));
        AppendLe32(cd, 0);  // extra, comment lengths
        AppendLe32(cd, 0);  // disk, internal attributes
        AppendLe32(cd, 0);  // external attributes
        AppendLe32(cd, e.offset);
        cd += e.name;
    }
    std::string end;
    AppendLe32(end, 0x06054b50);
    AppendLe32(end, 0);
    AppendLe16(end, static_cast<uint32_t>(entries.size()));
    AppendLe16(end, static_cast<uint32_t>(entries.size()));
    AppendLe32(end, static_cast<uint32_t>(cd.size()));
    AppendLe32(end, at);
    AppendLe16(end, 0);
    return cd + end;
}

// Raw deflate blocks that decode to 1 MiB of one byte and refer to nothing before
// them, so that copies in a row decode to that many MiB.
std::string ZeroMiBBlocks(char byte = '\0') {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(kMiB, byte);
    std::string out(kMiB, '\0');
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A raw deflate stream of n MiB of zeros, or of another byte (the last block is an
// empty final one), after a stored block holding head.
std::string DeflatedZeros(size_t mib, char byte = '\0', const std::string& head = "") {
    const std::string block = ZeroMiBBlocks(byte);
    std::string out;
    out.reserve(block.size() * mib + head.size() + 7);
    if (!head.empty()) {
        out.push_back('\0');
        AppendLe16(out, static_cast<uint32_t>(head.size()));
        AppendLe16(out, static_cast<uint32_t>(~head.size() & 0xFFFF));
        out += head;
    }
    for (size_t i = 0; i < mib; ++i) out += block;
    out += std::string("\x03\x00", 2);
    return out;
}

uint32_t CrcOfZeros(size_t mib) {
    const std::string zeros(kMiB, '\0');
    const uLong one = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kMiB);
    uLong crc = 0;
    for (size_t i = 0; i < mib; ++i) crc = crc32_combine(crc, one, kMiB);
    return static_cast<uint32_t>(crc);
}

// Deflated members in a row. A member whose content is not given inflates to many
// GiB, its header claiming less.
struct DeflatedMember {
    std::string name;
    std::string data;
    std::optional<std::string> content;
};

std::string ZipOfDeflated(const std::vector<DeflatedMember>& members) {
    std::vector<ZipEntry> entries;
    std::string zip;
    for (const auto& [name, data, content] : members) {
        ZipEntry e{name, 0, static_cast<uint32_t>(data.size()), 0xFFFFFFFEu};
        if (content) {
            e.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content->data()),
                                                static_cast<uInt>(content->size())));
            e.uncompressed = static_cast<uint32_t>(content->size());
        }
        e.offset = static_cast<uint32_t>(zip.size());
        zip += LocalHeader(e) + data;
        entries.push_back(e);
    }
    return zip + CentralDirectory(entries, static_cast<uint32_t>(zip.size()));
}

// A document (it starts like a PDF) that inflates to 10 GiB: read whole, it stops
// at the member limit.
std::string TenGiBDocument() {
    return ZipOfDeflated({{"zeros.pdf", DeflatedZeros(10240, '\0', "%PDF-1.4\n"), std::nullopt}});
}

// Overlapping entries: each member's data quotes the next member's local header
// in a stored block and goes on into that member's data, so all of them share one
// kernel of zeros.
std::string OverlappingBomb(int members, size_t kernelMiB) {
    const std::string kernel = DeflatedZeros(kernelMiB);
    std::vector<ZipEntry> e(static_cast<size_t>(members));
    std::vector<std::string> lh(e.size());
    for (size_t i = e.size(); i-- > 0;) {
        e[i].name = "m" + std::to_string(i);
        if (i + 1 == e.size()) {
            e[i].crc = CrcOfZeros(kernelMiB);
            e[i].compressed = static_cast<uint32_t>(kernel.size());
            e[i].uncompressed = static_cast<uint32_t>(kernelMiB * kMiB);
        } else {
            const std::string& next = lh[i + 1];
            e[i].crc = static_cast<uint32_t>(
                crc32_combine(crc32(0, reinterpret_cast<const Bytef*>(next.data()),
                                    static_cast<uInt>(next.size())),
                              e[i + 1].crc, e[i + 1].uncompressed));
            e[i].compressed = static_cast<uint32_t>(5 + next.size()) + e[i + 1].compressed;
            e[i].uncompressed = static_cast<uint32_t>(next.size()) + e[i + 1].uncompressed;
        }
        lh[i] = LocalHeader(e[i]);
    }
    std::string zip;
    for (size_t i = 0; i < e.size(); ++i) {
        if (i > 0) {
            // A stored, not final, block holding the next local header.
            zip.push_back('\0');
            AppendLe16(zip, static_cast<uint32_t>(lh[i].size()));
            AppendLe16(zip, static_cast<uint32_t>(~lh[i].size() & 0xFFFF));
        }
        e[i].offset = static_cast<uint32_t>(zip.size());
        zip += lh[i];
    }
    zip += kernel;
    return zip + CentralDirectory(e, static_cast<uint32_t>(zip.size()));
}

struct ChildRun {
    int status = -1;
    long maxRssKiB = 0;
    std::string out;
};

// Runs dlp-extract with DEBUG=1 and measures its peak resident memory.
ChildRun RunDlpExtract(const std::vector<std::string>& args, const std::string& outPath) {
    ChildRun r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::setenv("DEBUG", "1", 1);
        std::vector<char*> argv;
        const std::string exe = std::string(DLP_BINARY_DIR) + "/dlp-extract";
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int w = 0;
    struct rusage ru {};
    if (::wait4(pid, &w, 0, &ru) == pid) {
        r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        r.maxRssKiB = ru.ru_maxrss;
    }
    std::ifstream in(outPath, std::ios::binary);
    r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

TEST(ArchiveBombs, EndWithinTheLimitsAndTheGroupGoesOn) {
    ScratchDir dir;
    const std::string zeros = dir.File("zeros.zip", TenGiBDocument());
    const std::string overlap = dir.File("overlap.zip", OverlappingBomb(12, 256));
    const std::string hit = dir.File("hit.txt", "这里有机密内容\n");
    const std::string strategy = dir.File("s.json", R"({"keywords": ["机密"]})");
    const ChildRun r = RunDlpExtract({"--keywords", strategy, "--in-process", zeros, overlap, hit},
                                     dir.path() + "/out");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(hit + "\t机密\n"), std::string::npos);
    // The 10 GiB member stops at the member limit; the overlapping members at the
    // file's total.
    EXPECT_NE(r.out.find(std::string(kMemberLimitMessage) + " " + std::to_string(kMaxMemberOutput)),
              std::string::npos);
    EXPECT_NE(
        r.out.find(std::string(kArchiveLimitMessage) + " " + std::to_string(kMaxArchiveOutput)),
        std::string::npos);
    // Peak memory: one member at the limit, plus room for the program itself. Under
    // AddressSanitizer the figure also holds its shadow memory and quarantine, so the
    // bound is checked in the uninstrumented build only.
    EXPECT_GT(r.maxRssKiB, 0);
#ifndef __SANITIZE_ADDRESS__
    const long boundKiB = static_cast<long>((kMaxMemberOutput + (512 << 20)) / 1024);
    EXPECT_LT(r.maxRssKiB, boundKiB);
#endif
}

TEST(ArchiveBombs, MembersAreIdentifiedFromTheirFirstBytesThenStreamed) {
    // 10 GiB of zeros is classed as binary from its first bytes and never read on;
    // 1.5 GiB of text flows through the keyword check in pieces up to the member
    // limit; the keyword in the member after them is found.
    ScratchDir dir;
    const std::string zip = dir.File(
        "big.zip", ZipOfDeflated({{"zeros.bin", DeflatedZeros(10240), std::nullopt},
                                  {"big.txt", DeflatedZeros(1536, 'a', "text "), std::nullopt},
                                  {"hit.txt", DeflatedZeros(0, '\0', "这里有机密内容\n"),
                                   "这里有机密内容\n"}}));
    const std::string strategy = dir.File("s.json", R"({"keywords": ["机密"]})");
    const ChildRun r =
        RunDlpExtract({"--keywords", strategy, "--in-process", zip}, dir.path() + "/out");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(zip + "\t机密\n"), std::string::npos);
    EXPECT_NE(r.out.find(std::string(kMemberLimitMessage) + " " + std::to_string(kMaxMemberOutput)),
              std::string::npos);
    EXPECT_GT(r.maxRssKiB, 0);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(r.maxRssKiB, 128 * 1024);
#endif
}

}  // namespace
}  // namespace dlp::doctotext::compress
