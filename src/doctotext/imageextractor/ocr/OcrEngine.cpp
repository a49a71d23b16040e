/*
 * Passes images to the OCR service and returns empty text. Stream goes through Extract unless the
 * service is in multi-process mode, where the handler's context travels with the job and comes
 * back with its result.
 */
#include "doctotext/imageextractor/ocr/OcrEngine.hpp"

#include "doctotext/imageextractor/ocr/OcrService.hpp"

namespace dlp::doctotext::ocr {

OcrService& OcrEngine::Service() const {
    return service_ ? *service_ : OcrService::Instance();
}

TextResult OcrEngine::Extract(const Source& source, const ExtractContext&) const {
    if (source.isFile)
        Service().GetTextFromFile(source.name, source.size, source.mimeType);
    else
        Service().GetTextFromBuffer(source.name, source.Bytes(), source.size, source.mimeType);
    return {};
}

CallbackResult OcrEngine::Stream(const Source& source, const ExtractContext& ctx,
                                 const Handler& handler) const {
    OcrService& service = Service();
    if (!service.MultiProcess())
        Extract(source, ctx);
    else if (source.isFile)
        service.getTextFromFileWithContext(source.name, source.size, source.mimeType,
                                           handler.context);
    else
        service.getTextFromBufferWithContext(source.name, source.Bytes(), source.size,
                                             source.mimeType, handler.context);
    CallbackResult out;
    // No queueing failure is visible here, so the handler runs whether or not the image was
    // accepted, and its status alone decides the outcome; without a handler the default status
    // stands.
    if (handler.fn)
        out.status =
            handler.fn(source.name, source.size, source.mimeType, {}, 0, handler.context).status;
    return out;
}

}  // namespace dlp::doctotext::ocr
