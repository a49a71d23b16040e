#pragma once
// The DOCX-to-text converter. It tells the content's kind itself: RTF and
// OpenDocument text are converted by their own rules, a ZIP package by its main
// document part "word/document.xml" (none: empty text), and anything else is
// returned unchanged.
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::doctotext::word {

struct Converted {
    std::string text;            // also what was read before an error
    std::optional<Error> error;  // the content could not be read or converted
};

Converted ConvertToText(std::string_view content);

}  // namespace dlp::doctotext::word
