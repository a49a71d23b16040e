#pragma once
// What one OCR task delivers to the result queue: the caller's context (null for
// the plain forms), the image it read, how long recognition took, its text, and
// the error that left the text empty.
#include <cstdint>
#include <optional>
#include <string>

#include "common/Error.hpp"

namespace dlp::doctotext::ocr {

struct OcrTaskResult {
    void* Context = nullptr;
    std::string ImagePath;  // the file's path, or the buffer's name
    int64_t ImageSize = 0;
    std::string ImageType;
    std::string Elapsed;
    std::string Text;
    std::optional<dlp::Error> Error;
};

}  // namespace dlp::doctotext::ocr
