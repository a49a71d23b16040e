#pragma once
// An image file waiting in the OCR file task queue for the command route.
#include <cstdint>
#include <string>

namespace dlp::doctotext::ocr {

struct OcrFileTask {
    std::string ImagePath;
    int64_t ImageSize = 0;
    std::string ImageType;
};

// "{path size type}", as the task is shown in the queue's messages.
std::string ToString(const OcrFileTask& task);

}  // namespace dlp::doctotext::ocr
