#pragma once
// Image bytes waiting in the OCR buffer task queue for the multi-process route,
// which starts the task-transfer program to fetch them over the OCR task socket.
// The bytes are a copy (the caller's buffer is gone once its call returns), shared
// so that a connection still writing them keeps them alive.
#include <cstdint>
#include <memory>
#include <string>

namespace dlp::doctotext::ocr {

struct OcrBufferTask {
    std::shared_ptr<const std::string> ImageData;
    int64_t ImageSize = 0;
    std::string ImageType;
};

}  // namespace dlp::doctotext::ocr
