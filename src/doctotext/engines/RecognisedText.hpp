#pragma once
// What a keyword check that recognises images calls the engine with, and where it
// places the text it gets back: the images' and the drawn pages' readers share these.
#include <string>
#include <string_view>

namespace dlp::doctotext {

inline constexpr const char* kCheckLanguages = "chi_sim+eng";

// The place of recognised text: "OCR" for the file itself, else the member's (or the
// page's) place and " (OCR)".
inline std::string OcrWhere(std::string_view where) {
    return where.empty() ? std::string("OCR") : std::string(where) + " (OCR)";
}

}  // namespace dlp::doctotext
