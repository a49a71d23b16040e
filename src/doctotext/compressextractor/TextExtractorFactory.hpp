#pragma once
// The archive extractor factory: MIME type (trimmed, then exact) to archive
// extractor; anything else gives UnknownType.
#include <string_view>

#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

const TextExtractor& TextExtractorFactory(std::string_view mimeType);

}  // namespace dlp::doctotext::compress
