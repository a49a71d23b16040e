#pragma once
// Start and shutdown of the document side of the library. The text-like
// extractors need nothing; the multi-process mode of the office and PDF
// extractors sets up its task queues and server here when it joins.
#include <optional>

#include "common/Error.hpp"

namespace dlp::doctotext {

std::optional<Error> InitDocumentExtractors();
void DestroyDocumentExtractors();

}  // namespace dlp::doctotext
