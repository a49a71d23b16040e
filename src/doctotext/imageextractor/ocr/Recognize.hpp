#pragma once
// In-process recognition of one image with libtesseract (Chinese, simplified),
// synchronous, on the calling thread, through the OCR engine module
// (engines/EngineModules.hpp): without the module every call fails with its error.
// Each call has an engine of its own, so calls on different threads share nothing.
// The OCR workers run it, and so does the multi-process helper program, directly.
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp::doctotext::ocr {

inline constexpr const char* kOcrLanguage = "chi_sim";

struct OcrRecognition {
    std::string text;     // line feeds around it removed; empty on error
    std::string elapsed;  // from the engine's creation to the text
    std::optional<Error> error;
};

// Printed with the image's name and dimensions when an image is refused for its size
// (past engines::kMaxOcrPixels or kMaxOcrDecodedBytes), before it is decoded.
inline constexpr std::string_view kOcrImageTooLarge = "OCR图片过大，拒绝识别:";

// The most of an image file read for recognition: a file past it is not decoded.
inline constexpr size_t kMaxImageFileBytes = size_t{1} << 30;

// The image in the regular file at path; the error reads "cannot read the image
// PATH" for a file that cannot be opened, read or decoded.
OcrRecognition RecognizeImageFile(std::string_view path);
// The image in the file open as fd (read by position from its first byte, so its
// offset does not matter; -1: a file that could not be opened). name stands for it
// in the errors, as path does above.
OcrRecognition RecognizeImageDescriptor(int fd, std::string_view name);
OcrRecognition RecognizeImageBytes(std::string_view bytes);

// The refusal, by the header alone, of an image too large to recognise, for a route
// that hands the bytes to another program (which would decode them whole). Other
// bytes pass, as do all when the engine module cannot be loaded.
Status CheckImageBounds(std::string_view bytes, std::string_view name);

}  // namespace dlp::doctotext::ocr
