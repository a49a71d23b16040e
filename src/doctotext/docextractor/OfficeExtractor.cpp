#include "doctotext/docextractor/OfficeExtractor.hpp"

#include "doctotext/tasktransfer/DocumentTaskRoute.hpp"
#include "doctotext/tasktransfer/MultiprocessMode.hpp"

namespace dlp::doctotext {

CallbackResult OfficeExtractor::Stream(const Source& source, const ExtractContext& ctx,
                                       const Handler& handler) const {
    if (!MultiprocessMode()) return TextExtractor::Stream(source, ctx, handler);
    return HandOver(
        source.isFile ? RunDocumentFileTask(task_, source) : RunDocumentBufferTask(task_, source),
        source, handler);
}

std::string_view OfficeExtractor::StreamLabel() const {
    return MultiprocessMode() ? std::string_view() : TextExtractor::StreamLabel();
}

}  // namespace dlp::doctotext
