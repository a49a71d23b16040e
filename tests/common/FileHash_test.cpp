/*
 * Checks Sha256Of on open descriptors, with and without a sink that receives the blocks as they
 * are hashed. The blocks joined together must equal the file, and the digest must not depend on
 * the sink or on the descriptor's offset. An error from the sink or from the read becomes the
 * result.
 */
#include "common/FileHash.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ThreadBuffer.hpp"
#include "common/UniqueFd.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ScratchDir;

constexpr std::string_view kAbc =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

UniqueFd OpenRead(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

TEST(FileHash, BlocksHandedOnAreTheBytesHashedInOrder) {
    ScratchDir tmp;
    // More than two buffers, the last one short, with bytes that differ block to block.
    std::string content(2 * kThreadBufferSize + 1000, '\0');
    // The pattern repeats every 1280 bytes, as adding 1280 to i adds 1792 = 7 * 256 to the value.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 / 5);
    const std::string path = tmp.File("f", content);
    UniqueFd fd = OpenRead(path);
    ASSERT_TRUE(fd);
    ASSERT_EQ(::lseek(fd.get(), 17, SEEK_SET), 17);  // the file offset plays no part

    std::string seen;
    std::vector<off_t> ends;
    auto hex = Sha256Of(fd.get(), path, [&](std::span<const char> block, off_t end) -> Status {
        seen.append(block.data(), block.size());
        ends.push_back(end);
        return {};
    });
    ASSERT_TRUE(hex) << hex.error().message;
    EXPECT_EQ(seen, content);
    // Each end is the offset just past its block, so the last one equals the file size.
    EXPECT_EQ(ends, (std::vector<off_t>{static_cast<off_t>(kThreadBufferSize),
                                        static_cast<off_t>(2 * kThreadBufferSize),
                                        static_cast<off_t>(content.size())}));
    // Seeking by 0 from the current place only reports the offset: hashing has not moved it.
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 17);
    // The same digest as without a sink.
    EXPECT_EQ(*hex, Sha256Of(fd.get(), path).value_or("failed"));

    const std::string abc = tmp.File("abc", "abc");
    // The temporary descriptor stays open until the full expression ends, after the hash is done.
    EXPECT_EQ(Sha256Of(OpenRead(abc).get(), abc).value_or("failed"), kAbc);
}

TEST(FileHash, ASinkErrorOrAReadErrorEndsTheRead) {
    ScratchDir tmp;
    // Three buffers long, so blocks are left when the sink fails on the first; one call shows that
    // the read stopped there.
    const std::string path = tmp.File("f", std::string(3 * kThreadBufferSize, 'x'));
    UniqueFd fd = OpenRead(path);
    int calls = 0;
    auto stopped = Sha256Of(fd.get(), path, [&](std::span<const char>, off_t) -> Status {
        ++calls;
        return Fail("write " + path + ": no space left on device");
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, "write " + path + ": no space left on device");
    EXPECT_EQ(calls, 1);

    // A descriptor that cannot be read: the system's reason, with the name given.
    UniqueFd writeOnly(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    auto unread = Sha256Of(writeOnly.get(), "the source");
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().message, "read the source: bad file descriptor");
}

}  // namespace
}  // namespace dlp
