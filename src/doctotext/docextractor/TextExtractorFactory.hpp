#pragma once
// The document extractor factory: MIME type (trimmed, then exact and
// case-sensitive) to document extractor; anything else gives UnknownType.
#include <string_view>

#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

const TextExtractor& TextExtractorFactory(std::string_view mimeType);

}  // namespace dlp::doctotext
