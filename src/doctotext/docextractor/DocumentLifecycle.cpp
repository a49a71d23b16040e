#include "doctotext/docextractor/DocumentLifecycle.hpp"

namespace dlp::doctotext {

std::optional<Error> InitDocumentExtractors() {
    return std::nullopt;
}

void DestroyDocumentExtractors() {}

}  // namespace dlp::doctotext
