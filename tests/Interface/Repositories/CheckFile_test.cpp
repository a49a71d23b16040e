/*
 * Checks the tests made on a file and its target folder before use: both must exist with the right
 * kind, and the content must match a given SHA-256 digest. Expected digests come from known values
 * or from the sha256sum tool, not from the code under test.
 */
#include "Interface/Repositories/CheckFile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ScratchDir;

// SHA-256 of "abc" (FIPS 180-2 example).
constexpr std::string_view kAbc =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The unsigned char parameter matters: toupper is undefined for negative values, which a plain
// char may hold.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

TEST(CheckExist, FileAndDirectoryMustExist) {
    ScratchDir tmp;
    auto file = tmp.File("a.txt", "abc");
    auto dir = tmp.Dir("out");
    EXPECT_TRUE(CheckExist(file, dir));

    auto noFile = CheckExist(tmp / "none", dir);
    ASSERT_FALSE(noFile);
    EXPECT_EQ(noFile.error().message, "stat " + (tmp / "none") + ": no such file or directory");

    auto noDir = CheckExist(file, tmp / "nodir");
    ASSERT_FALSE(noDir);
    EXPECT_EQ(noDir.error().code, ENOENT);

    // A regular file given as the target does exist, so it passes the stat step and fails with a
    // message of its own.
    auto notDir = CheckExist(file, file);
    ASSERT_FALSE(notDir);
    EXPECT_EQ(notDir.error().message, "目标路径不是目录");
}

TEST(CheckFileHash, ComparesLowercaseDigestExactly) {
    ScratchDir tmp;
    auto file = tmp.File("a.txt", "abc");
    EXPECT_TRUE(CheckFileHash(file, std::string(kAbc)));

    // The correct digest in capitals, one character short, one too long, all zeros and empty: each
    // counts as a mismatch, with no separate error for a malformed digest.
    for (std::string wrong : {upper(std::string(kAbc)), std::string(kAbc.substr(0, 63)),
                              std::string(kAbc) + "0", std::string(64, '0'), std::string()}) {
        auto r = CheckFileHash(file, wrong);
        ASSERT_FALSE(r) << wrong;
        EXPECT_EQ(r.error().message, "文件被篡改，哈希不一致");
    }

    auto missing = CheckFileHash(tmp / "none", std::string(kAbc));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "open " + (tmp / "none") + ": no such file or directory");

    // Only a regular file is hashed.
    auto dir = CheckFileHash(tmp.Dir("d"), std::string(kAbc));
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().message, "open " + (tmp / "d") + ": not a regular file");
}

TEST(CheckFileHash, DigestsSpanManyBuffers) {
    ScratchDir tmp;
    // Empty file, and one of 3 MiB + 1 byte of "a" (crosses the read buffer several times).
    EXPECT_EQ(*Sha256File(tmp.File("empty", "")).hex,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The odd extra byte (3145729 in all) means that no even buffer size divides the length, so
    // the last read is a partial one.
    auto big = tmp.File("big", std::string(3 * 1024 * 1024 + 1, 'a'));
    auto r = Sha256File(big);
    ASSERT_TRUE(r.hex);
    EXPECT_EQ(r.hex->size(), 64u);
    // Computed independently by the system's tool.
    std::string cmd = "sha256sum " + big + " | cut -c1-64 > " + (tmp / "sum");
    // A pipeline's status is that of cut, its last command; a failed sha256sum shows up only in
    // the comparison below.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(*r.hex + "\n", test::ReadFile(tmp / "sum"));
}

}  // namespace
}  // namespace dlp
