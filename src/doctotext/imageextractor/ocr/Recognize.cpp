#include "doctotext/imageextractor/ocr/Recognize.hpp"

#include <optional>
#include <string>

#include "common/FileIO.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/engines/EngineModules.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/imageextractor/ocr/TrimLineFeeds.hpp"

namespace dlp::doctotext::ocr {
namespace {

std::string TooLargeMessage(std::string_view what, const engines::OcrImageText& image) {
    DebugPrint(kOcrImageTooLarge, what,
               std::to_string(image.width) + "x" + std::to_string(image.height));
    return "the image " + std::string(what) +
           " is too large to recognise: " + std::to_string(image.width) + "x" +
           std::to_string(image.height) + " pixels (at most " +
           std::to_string(engines::kMaxOcrPixels) + " pixels, " +
           std::to_string(engines::kMaxOcrDecodedBytes >> 20) + " MiB decoded)";
}

// The image bytes recognised by the OCR engine module; `what` names them in errors.
OcrRecognition Recognize(std::optional<std::string_view> bytes, std::string_view what) {
    OcrRecognition out;
    Stopwatch clock;
    const auto fail = [&](std::string message) {
        out.error = Error(std::move(message));
        out.elapsed = clock.Elapsed();
        return out;
    };
    auto engine = OcrEngineModule();
    if (!engine) return fail(engine.error().message);
    if (!bytes) return fail("cannot read the image " + std::string(what));
    engines::OcrImageText image;
    (*engine)->Recognize(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                         kOcrLanguage, image);
    switch (image.outcome) {
        case engines::OcrOutcome::Recognised:
            break;
        case engines::OcrOutcome::NoEngine:
            DebugPrint("创建OCR引擎客户端失败!");
            out.error = Error("cannot create the OCR engine");
            return out;
        case engines::OcrOutcome::UnreadImage:
            return fail("cannot read the image " + std::string(what));
        case engines::OcrOutcome::NoLanguage:
            return fail(std::string("cannot load the OCR language ") + kOcrLanguage);
        case engines::OcrOutcome::NoText:
            return fail("recognition failed on the image " + std::string(what));
        case engines::OcrOutcome::TooLarge:
            return fail(TooLargeMessage(what, image));
    }
    out.text = std::string(TrimLineFeeds(image.text));
    out.elapsed = clock.Elapsed();
    return out;
}

}  // namespace

OcrRecognition RecognizeImageFile(std::string_view path) {
    auto file = OpenRegularFile(path);
    return RecognizeImageDescriptor(file ? file->get() : -1, path);
}

OcrRecognition RecognizeImageDescriptor(int fd, std::string_view name) {
    // Read here, bounded, and decoded from memory: Leptonica never opens a path.
    std::optional<std::string> bytes;
    bool tooLarge = false;
    if (fd >= 0)
        if (auto read = ReadAllAt(fd, 0, name, kMaxImageFileBytes, &tooLarge); read && !tooLarge)
            bytes = std::move(*read);
    return Recognize(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt, name);
}

Status CheckImageBounds(std::string_view bytes, std::string_view name) {
    auto engine = OcrEngineModule();
    if (!engine) return {};  // nothing to read the header with: the recogniser decides
    engines::OcrImageText image;
    (*engine)->Inspect(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image);
    if (image.outcome == engines::OcrOutcome::TooLarge) return Fail(TooLargeMessage(name, image));
    return {};
}

OcrRecognition RecognizeImageBytes(std::string_view bytes) {
    return Recognize(bytes, "(" + std::to_string(bytes.size()) + " bytes)");
}

}  // namespace dlp::doctotext::ocr
