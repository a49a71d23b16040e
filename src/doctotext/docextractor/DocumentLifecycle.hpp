#pragma once
// Start and shutdown of the document side of the library. The text-like
// extractors need nothing; Init reads the multi-process mode switch and, when it
// is on, makes the document task queues and server (kept for the rest of the
// process; see DocumentTasks).
#include <optional>

#include "common/Error.hpp"

namespace dlp::doctotext {

Status InitDocumentExtractors();
void DestroyDocumentExtractors();

}  // namespace dlp::doctotext
