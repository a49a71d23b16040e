#include "ole2/SeekableFileSource.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScratchDir.hpp"

namespace dlp::ole2 {
namespace {

// Small reads go through the window, reads of a window's size or more straight
// into the caller's buffer; either way, from any position, the bytes are the
// file's and a read that reaches the end stops there.
TEST(SeekableFileSource, ReadsOfEverySizeGiveTheFilesBytes) {
    constexpr size_t kSize = 200 * 1024 + 17;
    std::string content(kSize, '\0');
    for (size_t i = 0; i < kSize; ++i) content[i] = static_cast<char>(i * 31 + i / 4099);
    test::ScratchDir dir;
    const std::string path = dir.File("f.bin", content);
    struct Step {
        uint64_t at;
        size_t length;
    };
    const std::vector<std::vector<Step>> cases = {
        {{0, 100}, {100, 70000}, {70100, 10}},      // window, large, window again
        {{5, 65536}, {65541, 65536}, {131077, 3}},  // large reads one after the other
        {{1000, 64}, {1064, 65536}},                // a large read inside the window's reach
        {{kSize - 70000, 80000}},                   // a large read past the end
        {{kSize - 10, 100}},                        // a small read past the end
        {{kSize, 65536}},                           // at the end
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        auto source = SeekableFileSource::Open(path);
        ASSERT_TRUE(source) << source.error().message;
        for (const Step& s : cases[c]) {
            ASSERT_TRUE((*source)->Seek(static_cast<int64_t>(s.at), Whence::Start));
            std::vector<uint8_t> buf(s.length);
            ReadResult r = (*source)->Read(buf);
            const size_t want = s.at >= kSize ? 0 : std::min<size_t>(s.length, kSize - s.at);
            EXPECT_EQ(r.count, want) << c << " at " << s.at;
            EXPECT_EQ(r.state, want == s.length ? IoState::Ok : IoState::End)
                << c << " at " << s.at;
            EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(r.count)),
                      content.substr(std::min<size_t>(s.at, kSize), want))
                << c << " at " << s.at;
        }
    }
}

}  // namespace
}  // namespace dlp::ole2
