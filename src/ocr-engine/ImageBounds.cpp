#include "ocr-engine/ImageBounds.hpp"

#include <algorithm>

namespace dlp::engines::ocr {

uint64_t DecodedImageBytes(uint64_t width, uint64_t height, int bitsPerSample,
                           int samplesPerPixel) {
    const uint64_t depth =
        samplesPerPixel >= 2 ? 32 : static_cast<uint64_t>(std::clamp(bitsPerSample, 1, 8));
    // Dimensions come from 32-bit header fields: the product fits in 64 bits.
    const uint64_t wordsPerLine = (width * depth + 31) / 32;
    return wordsPerLine * 4 * height;
}

bool WithinImageBounds(uint64_t width, uint64_t height, int bitsPerSample, int samplesPerPixel) {
    return width * height <= kMaxOcrPixels &&
           DecodedImageBytes(width, height, bitsPerSample, samplesPerPixel) <= kMaxOcrDecodedBytes;
}

}  // namespace dlp::engines::ocr
