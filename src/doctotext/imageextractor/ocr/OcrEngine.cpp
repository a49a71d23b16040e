#include "doctotext/imageextractor/ocr/OcrEngine.hpp"

#include "doctotext/extractor_interface/FileReading.hpp"
#include "doctotext/imageextractor/ocr/CheckedImage.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"

namespace dlp::doctotext::ocr {

OcrService& OcrEngine::Service() const {
    return service_ ? *service_ : OcrService::Instance();
}

namespace {

// The image file for a task, opened now on the caller's thread: a dup of the caller's
// descriptor, or the path when the source has none. An empty one is a file that
// could not be opened (its name is never opened later instead).
UniqueFd TaskFile(const Source& source) {
    auto file = OpenSourceFile(source);
    return file ? std::move(*file) : UniqueFd();
}

}  // namespace

TextResult OcrEngine::Extract(const Source& source, const ExtractContext& ctx) const {
    if (ctx.run && ctx.RecognisingImages()) {
        RecognizeForCheck(source, ctx);
        return {};
    }
    if (source.isFile)
        Service().GetTextFromFile(source.name, source.size, source.mimeType, TaskFile(source));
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
                                           handler.context, TaskFile(source));
    else
        service.getTextFromBufferWithContext(source.name, source.Bytes(), source.size,
                                             source.mimeType, handler.context);
    CallbackResult out;
    if (handler.fn)
        out.status =
            handler.fn(source.name, source.size, source.mimeType, {}, 0, handler.context).status;
    return out;
}

}  // namespace dlp::doctotext::ocr
