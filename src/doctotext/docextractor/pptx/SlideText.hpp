#pragma once
// The text of one slide part: its character data in document order, unchanged
// and unseparated. Kept: every piece, white space between elements included.
// NonBlank: only text nodes that hold more than white space (each still whole).
#include <optional>
#include <string>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::doctotext::pptx {

enum class WhiteSpace { Kept, NonBlank };

// Slide: every shape. Notes: a notes page without its number, date, header and footer
// fields. Master: a slide master or layout without its placeholders (prompts no slide
// shows), so only what it draws on every slide.
enum class PartKind { Slide, Notes, Master };

struct SlideText {
    std::string text;            // up to the end or the first error
    std::optional<Error> error;  // absent at a normal end
};

SlideText ReadSlideText(ByteSource& slide, WhiteSpace whiteSpace, PartKind kind = PartKind::Slide);

}  // namespace dlp::doctotext::pptx
