/*
 * Builds the callback forms out of the plain ones: each method runs its plain form to the end,
 * then handOver wraps the result and calls the handler.
 */
#include "doctotext/docextractor/WholeTextExtractor.hpp"

namespace dlp::doctotext {
namespace {

CallbackResult handOver(TextResult r, std::string_view name, int64_t size,
                        std::string_view mimeType, const OnTextDetectHandler& handler,
                        void* context) {
    // The text moves into out before the handler runs, so the handler is given out.text itself and
    // the caller still gets it back.
    CallbackResult out{0, std::move(r.text), std::move(r.elapsed)};
    // Without a handler the status stays 0. The two sizes differ: size is the caller's figure for
    // the document, the other the byte length of the extracted text.
    if (handler)
        out.status = handler(name, size, mimeType, out.text,
                             static_cast<int64_t>(out.text.size()), context)
                         .status;
    return out;
}

}  // namespace

CallbackResult WholeTextExtractor::GetTextFromBufferWithCallback(
    std::string_view name, std::string_view buffer, int64_t size, std::string_view mimeType,
    int depth, const OnTextDetectHandler& handler, void* context) const {
    return handOver(GetTextFromBuffer(name, buffer, size, mimeType, depth), name, size, mimeType,
                    handler, context);
}

CallbackResult WholeTextExtractor::GetTextFromFileWithCallback(
    std::string_view path, int64_t size, std::string_view mimeType, int depth,
    const OnTextDetectHandler& handler, void* context) const {
    return handOver(GetTextFromFile(path, size, mimeType, depth), path, size, mimeType, handler,
                    context);
}

}  // namespace dlp::doctotext
