// Hostile archives end within the extraction limits, and the other files of a
// group are still checked. Bombs are made at test time (a few MiB each).
#include "doctotext/compressextractor/ExtractionLimits.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include "doctotext/KeywordCheck.hpp"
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

// A stored, not final, deflate block holding bytes (at most 65,535 of them).
void AppendStoredBlock(std::string& out, const std::string& bytes) {
    out.push_back('\0');
    AppendLe16(out, static_cast<uint32_t>(bytes.size()));
    AppendLe16(out, static_cast<uint32_t>(~bytes.size() & 0xFFFF));
    out += bytes;
}

// A raw deflate stream of n MiB of zeros, or of another byte (the last block is an
// empty final one), between stored blocks holding head and tail.
std::string DeflatedZeros(size_t mib, char byte = '\0', const std::string& head = "",
                          const std::string& tail = "") {
    const std::string block = ZeroMiBBlocks(byte);
    std::string out;
    out.reserve(block.size() * mib + head.size() + tail.size() + 12);
    if (!head.empty()) AppendStoredBlock(out, head);
    for (size_t i = 0; i < mib; ++i) out += block;
    if (!tail.empty()) AppendStoredBlock(out, tail);
    out += std::string("\x03\x00", 2);
    return out;
}

uint32_t Crc(const std::string& bytes, uLong crc = 0) {
    return static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

uint32_t CrcOfZeros(size_t mib, char byte = '\0') {
    const uLong one = Crc(std::string(kMiB, byte));
    uLong crc = 0;
    for (size_t i = 0; i < mib; ++i) crc = crc32_combine(crc, one, kMiB);
    return static_cast<uint32_t>(crc);
}

// Deflated members in a row. A member whose content is not given inflates to many
// GiB, its header claiming less, unless its CRC and size are given.
struct DeflatedMember {
    std::string name;
    std::string data;
    std::optional<std::string> content;
    std::optional<std::pair<uint32_t, uint32_t>> crcAndSize = std::nullopt;
};

// A member of n MiB of one byte between a head and a tail, its true CRC and size in
// the headers; the archive holds its deflated form only (about 1 KiB per MiB).
DeflatedMember RunMember(std::string name, const std::string& head, size_t mib, char byte,
                         const std::string& tail) {
    const uLong run = CrcOfZeros(mib, byte);
    const uLong crc = Crc(tail, crc32_combine(Crc(head), run, static_cast<z_off_t>(mib * kMiB)));
    const size_t size = head.size() + mib * kMiB + tail.size();
    return {std::move(name), DeflatedZeros(mib, byte, head, tail), std::nullopt,
            std::pair{static_cast<uint32_t>(crc), static_cast<uint32_t>(size)}};
}

std::string ZipOfDeflated(const std::vector<DeflatedMember>& members) {
    std::vector<ZipEntry> entries;
    std::string zip;
    for (const auto& [name, data, content, crcAndSize] : members) {
        ZipEntry e{name, 0, static_cast<uint32_t>(data.size()), 0xFFFFFFFEu};
        if (content) {
            e.crc = Crc(*content);
            e.uncompressed = static_cast<uint32_t>(content->size());
        } else if (crcAndSize) {
            std::tie(e.crc, e.uncompressed) = *crcAndSize;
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
    // The 10 GiB document is held on its first kMaxHeldWhole bytes only; the
    // overlapping members stop at the file's total.
    EXPECT_NE(r.out.find(std::string(kMemberLimitMessage) + " " + std::to_string(kMaxHeldWhole)),
              std::string::npos);
    EXPECT_NE(
        r.out.find(std::string(kArchiveLimitMessage) + " " + std::to_string(kMaxArchiveOutput)),
        std::string::npos);
    // Peak memory: one member held at the bound, plus room for the program itself. Under
    // AddressSanitizer the figure also holds its shadow memory and quarantine, so the
    // bound is checked in the uninstrumented build only.
    EXPECT_GT(r.maxRssKiB, 0);
#ifndef __SANITIZE_ADDRESS__
    const long boundKiB = static_cast<long>((kMaxHeldWhole + (512 << 20)) / 1024);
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

// A gzip file of a run of n MiB of one byte between a head and a tail. Its header
// names no size, so a reader learns the size only by reading it.
std::string GzipOfRun(const std::string& head, size_t mib, char byte, const std::string& tail) {
    std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    gz += DeflatedZeros(mib, byte, head, tail);
    AppendLe32(gz, Crc(tail, crc32_combine(Crc(head), CrcOfZeros(mib, byte),
                                           static_cast<z_off_t>(mib * kMiB))));
    AppendLe32(gz, static_cast<uint32_t>(head.size() + mib * kMiB + tail.size()));
    return gz;
}

struct ChildCheck {
    std::string verdict;  // KeywordVerdict::Describe, or empty when the child died
    long maxRssKiB = 0;
};

// Checks the file for the keyword in a child process under an address-space limit
// of 1 GiB, as an extraction worker runs, and measures its peak resident memory.
ChildCheck CheckUnderAddressLimit(const std::string& path, const std::string& keyword) {
    const KeywordMatcher matcher({keyword});
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // A sanitizer's shadow memory takes terabytes of address space: there the limit
        // is left out, and the bound on memory is the checks of resident memory below.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
#endif
        struct stat st {};
        ::stat(path.c_str(), &st);
        const std::string verdict = CheckFileForKeywords(path, st.st_size, matcher).Describe();
        const bool written =
            ::write(fds[1], verdict.data(), verdict.size()) == static_cast<ssize_t>(verdict.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    ChildCheck r;
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int w = 0;
    struct rusage ru {};
    if (::wait4(pid, &w, 0, &ru) == pid && WIFEXITED(w) && WEXITSTATUS(w) == 0) r.verdict = out;
    r.maxRssKiB = ru.ru_maxrss;
    return r;
}

struct StreamedCase {
    const char* member;
    const char* head;
    char byte;
    const char* tail;
};

// A member of almost 1 GiB (within the member limit) of HTML or JSON, its keyword
// after 1023 MiB of one letter: searched as a stream, never held whole or parsed, it
// is found in a process whose address space is limited to 1 GiB.
TEST(ArchiveBombs, AGibOfHtmlOrJsonIsSearchedAsAStreamUnderAnAddressLimit) {
    const StreamedCase cases[] = {
        {"big.json", R"({"pad": ")", 'a', R"(", "k": "这里有机密内容"})"},
        {"big.html", "<html><body><p>", 'a', "</p><p>这里有<b>机密</b>内容</p></body></html>"},
    };
    for (const StreamedCase& c : cases) {
        SCOPED_TRACE(c.member);
        ScratchDir dir;
        const std::string zip =
            dir.File("big.zip", ZipOfDeflated({RunMember(c.member, c.head, 1023, c.byte, c.tail)}));
        ASSERT_LT(std::filesystem::file_size(zip), 2 * kMiB);
        const ChildCheck r = CheckUnderAddressLimit(zip, "机密");
        EXPECT_EQ(r.verdict, std::string("keyword 机密 in ") + c.member);
        // Pieces of a few MiB, not the member (nor the first kMaxHeldWhole bytes of
        // it): the program and its libraries take most of the figure.
#ifndef __SANITIZE_ADDRESS__
        EXPECT_GT(r.maxRssKiB, 0);
        EXPECT_LT(r.maxRssKiB, 64 * 1024);
#endif
    }
}

// A .gz names no size: its content is held up to the bound, found to go on, and
// then searched as a stream from its first byte, still within the address limit.
TEST(ArchiveBombs, ContentOfUnknownSizePastTheBoundIsSearchedFromItsStart) {
    ScratchDir dir;
    const std::string gz =
        dir.File("big.json.gz", GzipOfRun(R"({"k": "机密", "pad": ")", 600, 'a', R"("})"));
    const ChildCheck r = CheckUnderAddressLimit(gz, "机密");
    EXPECT_EQ(r.verdict, "keyword 机密");
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(r.maxRssKiB, static_cast<long>((kMaxHeldWhole + (128 << 20)) / 1024));
#endif
}

// The streamed search of members past the bound: escapes decoded, and what cannot
// be streamed cut at the bound and said so.
struct PastBoundCase {
    const char* member;
    const char* head;
    const char* tail;
    const char* verdict;
};

TEST(HeldBound, MembersPastTheBoundAreSearchedAsStreamsOrNotedAsCut) {
    const PastBoundCase cases[] = {
        {"e.json", R"(["x", ")", R"(", "\u673a\u5bc6"])", "keyword 机密 in e.json"},
        {"e.html", "<html><body><p>", "</p><p>&#26426;<b>&#23494;</b></p></body></html>",
         "keyword 机密 in e.html"},
        {"e.xml", "<?xml version=\"1.0\"?><r>", "</r><k>&#x673a;&#x5bc6;</k>",
         "keyword 机密 in e.xml"},
        // The escapes of one kind are not those of another.
        {"n.json", R"(["x", ")", R"(", "&#26426;&#23494;"])", "clean"},
    };
    for (const PastBoundCase& c : cases) {
        SCOPED_TRACE(c.member);
        ScratchDir dir;
        const std::string zip =
            dir.File("e.zip", ZipOfDeflated({RunMember(c.member, c.head, 257, 'a', c.tail)}));
        const KeywordVerdict v = CheckFileForKeywords(
            zip, static_cast<int64_t>(std::filesystem::file_size(zip)), KeywordMatcher({"机密"}));
        EXPECT_EQ(v.Describe(), c.verdict);
    }
}

TEST(HeldBound, APdfMemberPastTheBoundIsReadOnItsFirstBytesAndNotedAsCut) {
    ScratchDir dir;
    const std::string zip =
        dir.File("p.zip", ZipOfDeflated({RunMember("big.pdf", "%PDF-1.4\n", 257, '\0', "")}));
    const KeywordVerdict v = CheckFileForKeywords(
        zip, static_cast<int64_t>(std::filesystem::file_size(zip)), KeywordMatcher({"机密"}));
    EXPECT_EQ(v.kind, KeywordVerdict::Kind::NotCheckedWhole);
    EXPECT_NE(v.Describe().find("not checked whole: size limit (big.pdf)"), std::string::npos)
        << v.Describe();
}

// Top-level files past the bound: plain text in GBK decoded as it is read, JSON
// searched as a stream with its escapes decoded instead of being parsed.
TEST(HeldBound, TopLevelTextPastTheBoundIsDecodedAsItIsRead) {
    struct Case {
        const char* file;
        std::string head, tail;
        const char* verdict;
    };
    // "中文文本内容，" and "机密" in GBK.
    const std::string gbkHead = "\xd6\xd0\xce\xc4\xce\xc4\xb1\xbe\xc4\xda\xc8\xdd\xa3\xac";
    const std::string gbkKeyword = "\xbb\xfa\xc3\xdc";
    std::string head;
    while (head.size() < 4096) head += gbkHead;
    const Case cases[] = {
        {"gbk.txt", head + "\n", "\n" + gbkHead + gbkKeyword + "\n", "keyword 机密"},
        {"big.json", R"(["x", ")", R"(", "\u673a\u5bc6"])", "keyword 机密"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        const std::string path = dir.path() + "/" + c.file;
        {
            std::ofstream out(path, std::ios::binary);
            out << c.head;
            const std::string mib(kMiB, 'a');
            for (int i = 0; i < 257; ++i) out << mib;
            out << c.tail;
        }
        const KeywordVerdict v = CheckFileForKeywords(
            path, static_cast<int64_t>(std::filesystem::file_size(path)), KeywordMatcher({"机密"}));
        EXPECT_EQ(v.Describe(), c.verdict);
    }
}

}  // namespace
}  // namespace dlp::doctotext::compress
