#pragma once
// Whether an image is small enough to decode, from its header's figures alone: at
// most kMaxOcrPixels pixels and kMaxOcrDecodedBytes once decoded.
#include <cstdint>

#include "engine-api/OcrRecognizer.hpp"

namespace dlp::engines::ocr {

// What Leptonica holds for an image of that header: rows of 32-bit words, 32 bits
// per pixel for colour or grey with alpha (16-bit samples are cut to 8), the
// sample depth for grey and colour-mapped images.
uint64_t DecodedImageBytes(uint64_t width, uint64_t height, int bitsPerSample, int samplesPerPixel);

bool WithinImageBounds(uint64_t width, uint64_t height, int bitsPerSample, int samplesPerPixel);

}  // namespace dlp::engines::ocr
