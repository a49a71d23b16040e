#pragma once
// In-process recognition of one image with libtesseract (Chinese, simplified),
// synchronous, on the calling thread. Each call has an engine of its own, so calls
// on different threads share nothing. The OCR workers run it, and so does the
// multi-process helper program, directly.
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::doctotext::ocr {

inline constexpr const char* kOcrLanguage = "chi_sim";

struct OcrRecognition {
    std::string text;     // line feeds around it removed; empty on error
    std::string elapsed;  // from the engine's creation to the text
    std::optional<Error> error;
};

OcrRecognition RecognizeImageFile(std::string_view path);
OcrRecognition RecognizeImageBytes(std::string_view bytes);

}  // namespace dlp::doctotext::ocr
