#pragma once
// Recognised text loses the line feeds tesseract puts around it (it ends a page
// with blank lines); nothing else is trimmed, so spaces and CRs stay.
#include <string_view>

namespace dlp::doctotext::ocr {

std::string_view TrimLineFeeds(std::string_view text);

}  // namespace dlp::doctotext::ocr
