#include "doctotext/imageextractor/ocr/Recognize.hpp"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "common/FileIO.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/imageextractor/ocr/SourceResolution.hpp"
#include "doctotext/imageextractor/ocr/TrimLineFeeds.hpp"

namespace dlp::doctotext::ocr {
namespace {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct ApiDeleter {
    void operator()(tesseract::TessBaseAPI* api) const {
        api->End();
        delete api;
    }
};
using ApiPtr = std::unique_ptr<tesseract::TessBaseAPI, ApiDeleter>;

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};

// Tesseract reports on standard error while it loads a language (and while it
// recognises), which a daemon must not let through. Redirecting descriptor 2 around
// each Init would swallow every other thread's output for that time and race with
// the other workers' own redirections; instead tesseract's own "debug_file" switch,
// a process-wide parameter, sends everything it prints to /dev/null. It is set once,
// before the first engine is initialised, and never changed after.
void SilenceTesseractOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        tesseract::TessBaseAPI api;
        api.SetVariable("debug_file", "/dev/null");
    });
}

// The image read by read() (a Leptonica reader), recognised.
template <class ReadImage>
OcrRecognition Recognize(ReadImage read, std::string_view what) {
    SilenceTesseractOnce();
    OcrRecognition out;
    ApiPtr api;
    try {
        api.reset(new tesseract::TessBaseAPI());
    } catch (const std::bad_alloc&) {
        DebugPrint("创建OCR引擎客户端失败!");
        out.error = Error("cannot create the OCR engine");
        return out;
    }
    Stopwatch clock;
    const auto fail = [&](std::string message) {
        out.error = Error(std::move(message));
        out.elapsed = clock.Elapsed();
        return out;
    };
    PixPtr pix(read());
    if (!pix) return fail("cannot read the image " + std::string(what));
    if (api->Init(nullptr, kOcrLanguage, tesseract::OEM_DEFAULT, nullptr, 0, nullptr, nullptr,
                  false) != 0)
        return fail(std::string("cannot load the OCR language ") + kOcrLanguage);
    api->SetImage(pix.get());
    if (const int dpi = SourceResolutionOverride(pixGetYRes(pix.get())); dpi != 0)
        api->SetSourceResolution(dpi);
    const std::unique_ptr<char[], TextDeleter> text(api->GetUTF8Text());
    if (!text) return fail("recognition failed on the image " + std::string(what));
    out.text = std::string(TrimLineFeeds(text.get()));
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
    return Recognize(
        [&]() -> Pix* {
            if (!bytes) return nullptr;
            return pixReadMem(reinterpret_cast<const l_uint8*>(bytes->data()), bytes->size());
        },
        name);
}

OcrRecognition RecognizeImageBytes(std::string_view bytes) {
    return Recognize(
        [&] { return pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size()); },
        "(" + std::to_string(bytes.size()) + " bytes)");
}

}  // namespace dlp::doctotext::ocr
