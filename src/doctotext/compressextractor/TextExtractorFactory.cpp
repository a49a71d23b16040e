/*
 * Looks a MIME type up in the library's registry but accepts only archive entries, so a registered
 * document or image type gets UnknownType as well.
 */
#include "doctotext/compressextractor/TextExtractorFactory.hpp"

#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/UnknownType.hpp"

namespace dlp::doctotext::compress {

const TextExtractor& TextExtractorFactory(std::string_view mimeType) {
    const auto entry = ExtractorRegistry::Library().Find(mimeType);
    return entry.family == ExtractorFamily::Archive ? entry.extractor : UnknownType::Instance();
}

}  // namespace dlp::doctotext::compress
