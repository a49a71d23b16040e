#include "doctotext/imageextractor/ocr/OcrEngine.hpp"

#include "doctotext/extractor_interface/FileReading.hpp"
#include "doctotext/imageextractor/ocr/CheckedImage.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"

namespace dlp::doctotext::ocr {

OcrService& OcrEngine::Service() const {
    return service_ ? *service_ : OcrService::Instance();
}

TextResult OcrEngine::Extract(const Source& source, const ExtractContext& ctx) const {
    if (ctx.run && ctx.RecognisingImages()) {
        RecognizeForCheck(source, ctx);
        return {};
    }
    if (source.isFile) {
        // The caller's descriptor is only borrowed: the task gets a dup of its own
        // (none when the dup failed: the name is never opened instead).
        std::optional<UniqueFd> file;
        if (source.fd >= 0) {
            auto dup = OpenSourceFile(source);
            file = dup ? std::move(*dup) : UniqueFd();
        }
        Service().GetTextFromFile(source.name, source.size, source.mimeType, std::move(file));
    } else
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
    if (handler.fn)
        out.status =
            handler.fn(source.name, source.size, source.mimeType, {}, 0, handler.context).status;
    return out;
}

}  // namespace dlp::doctotext::ocr
