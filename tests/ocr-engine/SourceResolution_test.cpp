// The resolution recognition assumes for an image that gives none or an unlikely one.
#include "ocr-engine/SourceResolution.hpp"

#include <gtest/gtest.h>

namespace dlp::engines::ocr {
namespace {

TEST(OcrRules, SourceResolution) {
    const struct {
        int dpi;
        int set;  // 0: the image's own stands
    } cases[] = {{0, 70}, {-1, 70}, {60, 70}, {69, 70}, {70, 0}, {71, 0}, {300, 0}};
    for (const auto& c : cases) EXPECT_EQ(SourceResolutionOverride(c.dpi), c.set) << c.dpi;
}

}  // namespace
}  // namespace dlp::engines::ocr
