#include "doctotext/docextractor/DocumentLifecycle.hpp"

#include "doctotext/tasktransfer/DocumentTasks.hpp"
#include "doctotext/tasktransfer/MultiprocessMode.hpp"

namespace dlp::doctotext {

std::optional<Error> InitDocumentExtractors() {
    if (ReadMultiprocessMode()) DocumentTasks::Instance().Init();
    return std::nullopt;
}

void DestroyDocumentExtractors() {
    if (MultiprocessMode()) DocumentTasks::Instance().Destroy();
}

}  // namespace dlp::doctotext
