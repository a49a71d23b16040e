#include "ocr-engine/TesseractRecognizer.hpp"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "ocr-engine/EngineShelf.hpp"
#include "ocr-engine/ImageBounds.hpp"
#include "ocr-engine/OpenMpThreads.hpp"
#include "ocr-engine/SourceResolution.hpp"

namespace dlp::engines::ocr {
namespace {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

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

// The header's verdict (see OcrRecognizer::Inspect).
OcrOutcome ReadHeader(const unsigned char* bytes, size_t size, OcrImageText& out) {
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    if (pixReadHeaderMem(bytes, size, &format, &w, &h, &bps, &spp, &cmap) != 0 || w <= 0 || h <= 0)
        return OcrOutcome::UnreadImage;
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    return WithinImageBounds(out.width, out.height, bps, spp) ? OcrOutcome::Recognised
                                                              : OcrOutcome::TooLarge;
}

// Takes an engine for language off the shelf, lets give() hand it the image, takes
// its text and puts the engine back. An engine whose recognition threw is dropped.
template <class GiveImage>
void Recognise(const char* language, OcrImageText& out, GiveImage give) {
    SilenceTesseractOnce();
    KeepOpenMpOnCallingThread();
    const std::string lang = language;
    bool noLanguage = false;
    EnginePtr api = EngineShelf::Shared().Take(lang, noLanguage);
    if (!api) {
        out.outcome = noLanguage ? OcrOutcome::NoLanguage : OcrOutcome::NoEngine;
        return;
    }
    give(*api);
    const std::unique_ptr<char[], TextDeleter> text(api->GetUTF8Text());
    EngineShelf::Shared().Give(lang, std::move(api));
    if (!text) {
        out.outcome = OcrOutcome::NoText;
        return;
    }
    out.text = text.get();
    out.outcome = OcrOutcome::Recognised;
}

void Run(const unsigned char* bytes, size_t size, const char* language, OcrImageText& out) {
    // Before anything is decoded or an engine made.
    if (const OcrOutcome header = ReadHeader(bytes, size, out); header != OcrOutcome::Recognised) {
        out.outcome = header;
        return;
    }
    PixPtr pix(pixReadMem(bytes, size));
    if (!pix) {
        out.outcome = OcrOutcome::UnreadImage;
        return;
    }
    Recognise(language, out, [&](tesseract::TessBaseAPI& api) {
        api.SetImage(pix.get());
        if (const int dpi = SourceResolutionOverride(pixGetYRes(pix.get())); dpi != 0)
            api.SetSourceResolution(dpi);
    });
}

void RunGray(const unsigned char* gray, int width, int height, int dpi, const char* language,
             OcrImageText& out) {
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    if (width <= 0 || height <= 0 || !WithinImageBounds(out.width, out.height, 8, 1)) {
        out.outcome = width <= 0 || height <= 0 ? OcrOutcome::UnreadImage : OcrOutcome::TooLarge;
        return;
    }
    Recognise(language, out, [&](tesseract::TessBaseAPI& api) {
        api.SetImage(gray, width, height, 1, width);
        if (dpi > 0) api.SetSourceResolution(dpi);
    });
}

}  // namespace

void TesseractRecognizer::RecognizeGray(const unsigned char* gray, int width, int height, int dpi,
                                        const char* language, OcrImageText& out) noexcept {
    out = {};
    try {
        RunGray(gray, width, height, dpi, language, out);
    } catch (...) {
        out.text.clear();
        out.outcome = OcrOutcome::NoText;
    }
}

void TesseractRecognizer::Inspect(const unsigned char* bytes, size_t size,
                                  OcrImageText& out) noexcept {
    out = {};
    out.outcome = ReadHeader(bytes, size, out);
}

void TesseractRecognizer::Recognize(const unsigned char* bytes, size_t size, const char* language,
                                    OcrImageText& out) noexcept {
    out = {};
    try {
        Run(bytes, size, language, out);
    } catch (...) {  // no memory, or Tesseract's own failure
        out.text.clear();
        out.outcome = OcrOutcome::NoText;
    }
}

}  // namespace dlp::engines::ocr

extern "C" __attribute__((visibility("default"))) dlp::engines::OcrRecognizer*
dlp_ocr_engine_create(const dlp::engines::EngineHost* host, int abiVersion) noexcept {
    if (abiVersion != dlp::engines::kEngineAbiVersion || host == nullptr) return nullptr;
    static dlp::engines::ocr::TesseractRecognizer* recognizer =
        new (std::nothrow) dlp::engines::ocr::TesseractRecognizer();
    return recognizer;
}
