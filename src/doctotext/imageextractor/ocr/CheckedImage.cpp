#include "doctotext/imageextractor/ocr/CheckedImage.hpp"

#include <chrono>

#include "common/FileIO.hpp"
#include "doctotext/engines/EngineModules.hpp"
#include "doctotext/engines/RecognisedText.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext::ocr {
namespace {

constexpr std::string_view kRecognitionFailed = "Error recognising image:";

}  // namespace

void RecognizeForCheck(const Source& source, const ExtractContext& ctx) {
    if (!ctx.run->TakeOcrImage(ctx.where)) return;
    // The bytes: a member's buffer, or the file read by position through its descriptor.
    std::string owned;
    std::string_view bytes = source.Bytes();
    if (source.isFile) {
        auto fd = OpenSourceFile(source);
        bool cut = false;
        auto read = fd ? ReadAllAt(fd->get(), 0, source.name, kMaxWholeFileRead, &cut)
                       : Result<std::string>(std::unexpected(fd.error()));
        if (!read) {
            ctx.Fail(OpenFailureReason(read.error()), kRecognitionFailed, read.error());
            return;
        }
        if (cut) {
            ctx.NoteUnread(Unread::SizeLimit, kWholeFileCutDetail);
            return;
        }
        owned = std::move(*read);
        bytes = owned;
    }
    auto recognizer = OcrEngineModule();
    if (!recognizer) {
        ctx.Fail(Unread::CannotRead, kRecognitionFailed, recognizer.error());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    engines::OcrImageText out;
    (*recognizer)
        ->Recognize(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    kCheckLanguages, out);
    ctx.run->SpendOcrTime(std::chrono::steady_clock::now() - start);
    switch (out.outcome) {
        case engines::OcrOutcome::Recognised:
            ctx.run->Send(out.text, OcrWhere(ctx.where));
            break;
        case engines::OcrOutcome::NoText:  // an image without text: nothing to search
            break;
        case engines::OcrOutcome::UnreadImage:
            ctx.Fail(Unread::Refused, kRecognitionFailed, Error("the image does not decode"));
            break;
        case engines::OcrOutcome::TooLarge:
            ctx.Fail(Unread::SizeLimit, kRecognitionFailed,
                     Error(std::to_string(out.width) + " x " + std::to_string(out.height) +
                           " pixels is past the bound on what is recognised"));
            break;
        case engines::OcrOutcome::NoEngine:
        case engines::OcrOutcome::NoLanguage:
            ctx.Fail(Unread::CannotRead, kRecognitionFailed,
                     Error("no OCR engine for " + std::string(kCheckLanguages)));
            break;
    }
}

}  // namespace dlp::doctotext::ocr
