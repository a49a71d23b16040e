/*
 * Formats a task for the debug messages; a path containing spaces is not quoted.
 */
#include "doctotext/imageextractor/ocr/OcrFileTask.hpp"

namespace dlp::doctotext::ocr {

std::string ToString(const OcrFileTask& task) {
    return "{" + task.ImagePath + " " + std::to_string(task.ImageSize) + " " + task.ImageType + "}";
}

}  // namespace dlp::doctotext::ocr
