#pragma once
// Image bytes waiting in the OCR buffer task queue for the multi-process route.
// The bytes are a copy: the caller's buffer is gone once its call returns.
#include <cstdint>
#include <string>

namespace dlp::doctotext::ocr {

struct OcrBufferTask {
    std::string ImageName;
    std::string ImageBytes;
    int64_t ImageSize = 0;
    std::string ImageType;
};

}  // namespace dlp::doctotext::ocr
