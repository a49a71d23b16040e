#pragma once
// The OCR engine: Tesseract and Leptonica behind a plain interface, in a module of
// its own (dlp-ocr.so) that the library loads on the first image it recognises.
// Nothing thrown inside the module crosses this interface.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine-api/EngineHost.hpp"

namespace dlp::engines {

inline constexpr const char* kOcrModuleName = "dlp-ocr.so";
inline constexpr const char* kOcrFactorySymbol = "dlp_ocr_engine_create";

// The most pixels an image may have to be decoded: a few kilobytes of PNG can claim
// 20000 x 20000 pixels, which decode to gigabytes and take seconds to recognise.
inline constexpr uint64_t kMaxOcrPixels = 40'000'000;
// The most an image may take once decoded (Leptonica's layout: 24-bit colour held
// in 32 bits per pixel, 16-bit samples kept as they are).
inline constexpr uint64_t kMaxOcrDecodedBytes = uint64_t{256} << 20;

enum class OcrOutcome {
    Recognised,
    NoEngine,     // no memory for an engine
    UnreadImage,  // the bytes do not decode as an image
    NoLanguage,   // the language's data cannot be loaded
    NoText,       // the engine gave no text at all
    TooLarge,     // past kMaxOcrPixels or kMaxOcrDecodedBytes: not decoded
};

struct OcrImageText {
    OcrOutcome outcome = OcrOutcome::NoEngine;
    std::string text;  // as the engine gives it, line feeds and all
    // The dimensions its header gives (0 when it has none that reads).
    uint32_t width = 0;
    uint32_t height = 0;
};

class OcrRecognizer {
  public:
    virtual ~OcrRecognizer() = default;
    // Recognises the image in bytes (BMP, GIF, PNG, JPEG, TIFF) in `language` on the
    // calling thread with an engine it holds alone for the call (engines are kept
    // for the next image: concurrent calls each take one of their own).
    virtual void Recognize(const unsigned char* bytes, size_t size, const char* language,
                           OcrImageText& out) noexcept = 0;
    // The same for pixels already decoded: 8-bit grey, `width` bytes a row, drawn at dpi.
    virtual void RecognizeGray(const unsigned char* gray, int width, int height, int dpi,
                               const char* language, OcrImageText& out) noexcept = 0;
    // Reads the image's header alone, without decoding it: Recognised for an image
    // within the bounds, TooLarge past them, UnreadImage for bytes whose header does
    // not read; width and height as the header gives them, no text. Recognize
    // refuses what this refuses, before decoding.
    virtual void Inspect(const unsigned char* bytes, size_t size, OcrImageText& out) noexcept = 0;
};

}  // namespace dlp::engines

extern "C" {
// Makes the recognizer, which lives for the process; nullptr when abiVersion is not
// the module's kEngineAbiVersion or it cannot be made.
dlp::engines::OcrRecognizer* dlp_ocr_engine_create(const dlp::engines::EngineHost* host,
                                                   int abiVersion) noexcept;
}
