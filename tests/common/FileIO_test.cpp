#include "common/FileIO.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ScratchDir;

// The transfer's open of a target: relative to a directory, created or truncated,
// never through a link, never blocking on what is not a regular file.
TEST(OpenRegularFileAt, OpensOnlyRegularFilesRelativeToTheDirectory) {
    ScratchDir tmp;
    const std::string dir = tmp.Dir("d");
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirFd);
    tmp.File("d/old", "old bytes");
    const std::string kept = tmp.File("kept", "kept bytes");
    ASSERT_EQ(::symlink(kept.c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    tmp.Dir("d/sub");

    constexpr int kTarget = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
    for (const char* name : {"new", "old"}) {
        auto fd = OpenRegularFileAt(dirFd.get(), name, kTarget, 0600, "T", "stat");
        ASSERT_TRUE(fd) << name << ": " << fd.error().message;
        EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0) << name;  // blocks as usual
        EXPECT_NE(::fcntl(fd->get(), F_GETFD) & FD_CLOEXEC, 0) << name;
        EXPECT_EQ(test::ReadFile(dir + "/" + name), "") << name;
    }

    const struct {
        const char* name;
        int flags;
        std::string message;
    } refused[] = {
        {"link", kTarget, "open T: too many levels of symbolic links"},
        {"fifo", kTarget, "open T: not a regular file"},  // without waiting for a writer
        {"fifo", O_RDONLY, "open T: not a regular file"},
        {"sub", O_RDONLY, "open T: not a regular file"},
        {"none", O_RDONLY, "open T: no such file or directory"},
    };
    for (const auto& r : refused) {
        auto fd = OpenRegularFileAt(dirFd.get(), r.name, r.flags, 0600, "T", "stat");
        ASSERT_FALSE(fd) << r.name;
        EXPECT_EQ(fd.error().message, r.message) << r.name;
        EXPECT_EQ(IsNotRegularFile(fd.error()), r.message.ends_with(kNotRegularFileText)) << r.name;
    }
    EXPECT_EQ(test::ReadFile(kept), "kept bytes");  // nothing truncated through the link

    // The path form is the same open from the working directory.
    auto byPath = OpenRegularFile(dir + "/fifo");
    ASSERT_FALSE(byPath);
    EXPECT_EQ(byPath.error().message, "open " + dir + "/fifo: not a regular file");
}

}  // namespace
}  // namespace dlp
