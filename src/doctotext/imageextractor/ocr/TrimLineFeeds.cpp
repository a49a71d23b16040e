/*
 * Narrows the view without copying, so the result is valid only as long as the caller's buffer.
 */
#include "doctotext/imageextractor/ocr/TrimLineFeeds.hpp"

namespace dlp::doctotext::ocr {

std::string_view TrimLineFeeds(std::string_view text) {
    const size_t first = text.find_first_not_of('\n');
    if (first == std::string_view::npos) return {};
    // Two line feeds, "ab" and one more give first 2, last 3, length 2.
    return text.substr(first, text.find_last_not_of('\n') - first + 1);
}

}  // namespace dlp::doctotext::ocr
