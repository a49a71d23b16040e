#pragma once
// What a PDF reader shows beside the pages' own text: the contents of
// annotations (sticky notes, comments on highlights, stamps, free text) and the
// values of form fields (text fields, the chosen items of list and combo boxes).
// Pages draw a field's value only where they have the fonts for it, and a note's
// contents never, so both are read from the document's objects.
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::engines::pdf {

// Form fields nested deeper than this are not read.
inline constexpr int kMaxFieldDepth = 64;
// Lines stop at this many bytes per byte of the document, plus kMinLineBytes: the
// same string object may be the contents of any number of annotations.
inline constexpr size_t kMaxLineBytesPerInputByte = 4;
inline constexpr size_t kMinLineBytes = 64 * 1024;

struct AnnotationLines {
    std::string text;
    bool cut = false;  // the bound was reached: the lines after it are not read
};

// One line per annotation with contents, in page order, then one line per field
// value, in the form's order; empty when the document has neither. Reads the
// bytes with poppler's core as an independent document: call it while a
// poppler::document is alive (that keeps poppler's process-wide parameters).
Result<AnnotationLines> AnnotationText(std::string_view bytes);

}  // namespace dlp::engines::pdf
