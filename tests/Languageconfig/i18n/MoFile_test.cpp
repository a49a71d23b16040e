/*
 * Checks ParseMO on catalogue bytes in memory and LoadMO on files. Many inputs start from a good
 * catalogue built by BuildMO and have one field overwritten, so that a case breaks a single rule.
 * Two outcomes are kept apart: a bad header fails the whole catalogue with a message, while a bad
 * descriptor or string costs only the entries it touches.
 */
#include "Languageconfig/i18n/MoFile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "Languageconfig/MoBuilder.hpp"
#include "support/ScopedLogDir.hpp"

namespace dlp {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::vector<std::pair<std::string, std::string>> pairs(const std::vector<MoEntry>& v) {
    Entries out;
    for (const auto& e : v) out.emplace_back(e.MsgID, e.MsgStr);
    return out;
}

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller reads it.
    std::ofstream(p, std::ios::binary) << bytes;
}

// With three entries BuildMO puts the table of originals at 28 and the table of translations at 28
// + 8 * 3 = 52; the offsets and error texts in the cases rely on this.
const Entries kSample = {{"", "Content-Type: text/plain; charset=UTF-8\n"},
                         {"document", "文档"},
                         {"file outbound reminder", "文件外发提醒"}};

}  // namespace

TEST(LoadMO, MalformedAndEdgeFiles) {
    const std::string path = "cat.mo";
    std::string good = test::BuildMO(kSample);
    // Takes the bytes by value, so the source catalogue stays intact and calls can be nested to
    // change several fields.
    auto withU32 = [&](std::string bytes, size_t at, uint32_t v) {
        test::putU32(bytes, at, v, false);
        return bytes;
    };
    std::string twenty(20, '\0');
    // Twenty bytes end just after the translation table's offset at 16, and one byte fewer is
    // refused as too small. With N = 1 and both tables at 12, the descriptor reads as length 12
    // and offset 12; it would end at 24, past the file, so the entry is skipped and the result is
    // empty without an error.
    test::putU32(twenty, 0, 0x950412de, false);

    // A descriptor table that reaches past the end: the entries before it are kept.
    std::string atEnd = test::BuildMO(kSample, false, true);
    // The last four bytes are the offset half of the third translation's descriptor, so the first
    // two entries survive.
    std::string cutTable = atEnd.substr(0, atEnd.size() - 4);
    // A translation whose string runs past the end of the file is skipped.
    std::string truncatedString = withU32(good, 28 + 8 * 3 + 8 * 2, 1000);

    struct Case {
        const char* name;
        std::string bytes;
        std::string error;  // empty: success with entries
        Entries entries;
    };
    // A table offset of 0, or one equal to the file size or beyond it, is an error. 100000 is the
    // highest count accepted: in that case the fourth translation descriptor would start right at
    // the end of the file, so reading stops with the three real entries.
    const Case cases[] = {
        {"19 bytes", std::string(19, '\0'), path + " 文件过小，不是有效的 .mo 文件", {}},
        {"20 bytes, N = 0", twenty, "无效的条目数: 0", {}},
        {"20 bytes, offsets inside",
         withU32(withU32(withU32(twenty, 8, 1), 12, 12), 16, 12),
         "",
         {}},
        {"bad magic", withU32(good, 0, 0x12345678), path + " 不是有效的 .mo 文件", {}},
        {"N = 100001", withU32(good, 8, 100001), "无效的条目数: 100001", {}},
        {"N = 100000", withU32(atEnd, 8, 100000), "", kSample},
        {"tables at the end", atEnd, "", kSample},
        {"orig offset 0", withU32(good, 12, 0), "offset 越界: orig=0 trans=52", {}},
        {"trans offset = size",
         withU32(good, 16, static_cast<uint32_t>(good.size())),
         "offset 越界: orig=28 trans=" + std::to_string(good.size()),
         {}},
        {"trans offset beyond",
         withU32(good, 16, 0xFFFFFFFF),
         "offset 越界: orig=28 trans=4294967295",
         {}},
        {"descriptor table cut", cutTable, "", {kSample[0], kSample[1]}},
        {"truncated string", truncatedString, "", {kSample[0], kSample[1]}},
        {"string offset overflow", withU32(good, 28 + 4, 0xFFFFFFFF), "", {kSample[1], kSample[2]}},
        {"big-endian", test::BuildMO(kSample, true), "", kSample},
        {"little-endian", good, "", kSample},
    };
    for (const auto& c : cases) {
        auto got = ParseMO(c.bytes, path);
        if (c.error.empty()) {
            ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message;
            EXPECT_EQ(pairs(*got), c.entries) << c.name;
        } else {
            ASSERT_FALSE(got.has_value()) << c.name;
            EXPECT_EQ(got.error().message, c.error) << c.name;
        }
    }
}

TEST(LoadMO, OverlappingStringsAreBounded) {
    // 1000 entries that all point at the same whole-file-sized string.
    const uint32_t n = 1000;
    std::string bytes(28 + 8 * n, '\0');
    test::putU32(bytes, 0, 0x950412de, false);
    test::putU32(bytes, 8, n, false);
    test::putU32(bytes, 12, 28, false);
    test::putU32(bytes, 16, 28, false);
    for (uint32_t i = 0; i < n; ++i) {
        test::putU32(bytes, 28 + 8 * i, static_cast<uint32_t>(bytes.size()), false);
        test::putU32(bytes, 28 + 8 * i + 4, 0, false);
    }
    auto got = ParseMO(bytes, "x.mo");
    ASSERT_TRUE(got.has_value());
    // Both tables start at 28, so each entry copies the whole file twice, as id and as
    // translation: 2 * 8028 = 16056 bytes. A budget of kMoMaxCopyFactor file sizes therefore holds
    // half that many entries, and the rest are dropped without an error.
    EXPECT_EQ(got->size(), kMoMaxCopyFactor / 2);
}

TEST(LoadMO, ReadsFilesAndWrapsReadErrors) {
    test::ScopedLogDir tmp;
    auto missing = (tmp.dir() / "missing.mo").string();
    auto err = LoadMO(missing);
    ASSERT_FALSE(err.has_value());
    EXPECT_EQ(err.error().message, "读取文件失败: open " + missing + ": no such file or directory");
    // The errno survives the wrapping, so a caller can recognise a missing file without comparing
    // texts.
    EXPECT_TRUE(err.error().Is(ENOENT));

    // Neither a FIFO (which would block) nor a directory is read.
    auto fifo = tmp.dir() / "fifo.mo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto notRegular = LoadMO(fifo.string());
    ASSERT_FALSE(notRegular.has_value());
    EXPECT_EQ(notRegular.error().message,
              "读取文件失败: read " + fifo.string() + ": not a regular file");
    auto dir = LoadMO(tmp.dir().string());
    ASSERT_FALSE(dir.has_value());
    EXPECT_EQ(dir.error().message, "读取文件失败: read " + tmp.dir().string() + ": is a directory");

    auto file = tmp.dir() / "ok.mo";
    writeFile(file, test::BuildMO(kSample, true));
    auto ok = LoadMO(file.string());
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(pairs(*ok), kSample);
}

TEST(LoadMO, ReadsCatalogueCompiledByMsgfmt) {
    test::ScopedLogDir tmp;
    writeFile(tmp.dir() / "m.po",
              "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"document\"\nmsgstr \"文档\"\n\n"
              "msgctxt \"menu\"\nmsgid \"open\"\nmsgstr \"打开\"\n\n"
              "msgid \"one file\"\nmsgid_plural \"%d files\"\nmsgstr[0] \"%d 个文件\"\n");
    // Needs msgfmt on the PATH; without it the command's status is not 0 and the test fails
    // instead of being skipped.
    ASSERT_EQ(std::system(("msgfmt -o " + (tmp.dir() / "m.mo").string() + " " +
                           (tmp.dir() / "m.po").string())
                              .c_str()),
              0);
    auto got = LoadMO((tmp.dir() / "m.mo").string());
    ASSERT_TRUE(got.has_value()) << got.error().message;
    // msgfmt sorts by id; context and plural parts keep their separators.
    Entries want = {{"", "Content-Type: text/plain; charset=UTF-8\n"},
                    {"document", "文档"},
                    {std::string("menu\x04open"), "打开"},
                    {std::string("one file\0%d files", 17), "%d 个文件"}};
    // The plural id is built with an explicit length, 8 + 1 + 8 = 17, because a plain literal
    // would end at the zero byte between the two forms.
    EXPECT_EQ(pairs(*got), want);
}

}  // namespace dlp
