#include "doctotext/docextractor/DocumentLifecycle.hpp"

#include "doctotext/tasktransfer/DocumentTasks.hpp"
#include "doctotext/tasktransfer/MultiprocessMode.hpp"

namespace dlp::doctotext {

Status InitDocumentExtractors() {
    if (ReadMultiprocessMode()) DocumentTasks::Instance().Init();
    return {};
}

void DestroyDocumentExtractors() {
    if (MultiprocessMode()) DocumentTasks::Instance().Destroy();
}

}  // namespace dlp::doctotext
