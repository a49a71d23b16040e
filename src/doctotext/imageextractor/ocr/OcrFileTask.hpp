#pragma once
// An image file waiting in the OCR file task queue for the command route.
#include <cstdint>
#include <memory>
#include <string>

#include "common/UniqueFd.hpp"

namespace dlp::doctotext::ocr {

struct OcrFileTask {
    std::string ImagePath;
    int64_t ImageSize = 0;
    std::string ImageType;
    // The file as the caller opened it (an empty one: it could not be opened); the
    // command reads the image from it, never from ImagePath.
    std::shared_ptr<const UniqueFd> Image;
};

// "{path size type}", as the task is shown in the queue's messages.
std::string ToString(const OcrFileTask& task);

}  // namespace dlp::doctotext::ocr
