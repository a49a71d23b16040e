/*
 * Looks the type up in the library registry and lets only entries of the Document family through;
 * others are answered with the UnknownType instance.
 */
#include "doctotext/docextractor/TextExtractorFactory.hpp"

#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/UnknownType.hpp"

namespace dlp::doctotext {

const TextExtractor& TextExtractorFactory(std::string_view mimeType) {
    const auto entry = ExtractorRegistry::Library().Find(mimeType);
    return entry.family == ExtractorFamily::Document ? entry.extractor : UnknownType::Instance();
}

}  // namespace dlp::doctotext
