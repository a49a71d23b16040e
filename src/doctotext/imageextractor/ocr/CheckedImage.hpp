#pragma once
// An image read by a keyword check that recognises images: recognised at once, on
// the calling thread (Simplified Chinese and English), and its text searched like any
// other, with "OCR" in the place a hit names. Each image takes one out of the file's
// OCR budget; past it, or when the image cannot be recognised, the image is noted as
// not read.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::ocr {

void RecognizeForCheck(const Source& source, const ExtractContext& ctx);

}  // namespace dlp::doctotext::ocr
