// Whole-file reads of the document extractors stop at their stated cap.
#include "doctotext/extractor_interface/FileReading.hpp"

#include <gtest/gtest.h>

#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;

TEST(FileReading, ReadAllStopsAtItsCapAndSaysSo) {
    ScratchDir dir;
    const std::string content(3 << 20, 'x');  // three read blocks
    const std::string path = dir.File("f", content);
    const struct {
        size_t cap;
        size_t size;
        bool truncated;
    } cases[] = {
        {SIZE_MAX, content.size(), false},
        {content.size(), content.size(), false},
        {content.size() - 1, content.size() - 1, true},
        {(1 << 20) + 5, (1 << 20) + 5, true},
        {0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        auto f = OpenFile::Open(path);
        ASSERT_TRUE(f);
        bool truncated = !c.truncated;
        auto bytes = f->ReadAll(c.cap, &truncated);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), c.size);
        EXPECT_EQ(truncated, c.truncated);
    }
}

}  // namespace
}  // namespace dlp::doctotext
