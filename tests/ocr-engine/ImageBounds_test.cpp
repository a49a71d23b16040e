#include "ocr-engine/ImageBounds.hpp"

#include <gtest/gtest.h>

namespace dlp::engines::ocr {
namespace {

TEST(OcrImageBounds, PixelsAndDecodedSizeBoundWhatIsDecoded) {
    const struct {
        uint64_t width, height;
        int bps, spp;
        uint64_t decoded;
        bool within;
    } cases[] = {
        {100, 10, 8, 3, 100 * 4 * 10, true},                // colour: 32 bits a pixel
        {100, 10, 8, 1, 100 * 10, true},                    // grey: its depth
        {100, 10, 16, 1, 100 * 10, true},                   // 16-bit samples cut to 8
        {33, 2, 1, 1, 8 * 2, true},                         // rows of whole 32-bit words
        {8000, 5000, 8, 4, 8000ull * 5000 * 4, true},       // 40 megapixels, 153 MiB
        {8000, 5001, 8, 1, 8000ull * 5001, false},          // one row past the pixels
        {20000, 20000, 8, 3, 20000ull * 20000 * 4, false},  // 1.5 GiB
        {4294967295ull, 4294967295ull, 16, 4, 0, false},    // the largest a header holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        if (c.decoded != 0) {
            EXPECT_EQ(DecodedImageBytes(c.width, c.height, c.bps, c.spp), c.decoded);
        }
        EXPECT_EQ(WithinImageBounds(c.width, c.height, c.bps, c.spp), c.within);
    }
}

}  // namespace
}  // namespace dlp::engines::ocr
