#pragma once
// The OCR engine: Tesseract and Leptonica behind a plain interface, in a module of
// its own (dlp-ocr.so) that the library loads on the first image it recognises.
// Nothing thrown inside the module crosses this interface.
#include <cstddef>
#include <string>

#include "engine-api/EngineHost.hpp"

namespace dlp::engines {

inline constexpr const char* kOcrModuleName = "dlp-ocr.so";
inline constexpr const char* kOcrFactorySymbol = "dlp_ocr_engine_create";

enum class OcrOutcome {
    Recognised,
    NoEngine,     // no memory for an engine
    UnreadImage,  // the bytes do not decode as an image
    NoLanguage,   // the language's data cannot be loaded
    NoText,       // the engine gave no text at all
};

struct OcrImageText {
    OcrOutcome outcome = OcrOutcome::NoEngine;
    std::string text;  // as the engine gives it, line feeds and all
};

class OcrRecognizer {
  public:
    virtual ~OcrRecognizer() = default;
    // Recognises the image in bytes (BMP, GIF, PNG, JPEG, TIFF) in `language` on the
    // calling thread with an engine of the call's own: calls on different threads
    // share nothing.
    virtual void Recognize(const unsigned char* bytes, size_t size, const char* language,
                           OcrImageText& out) noexcept = 0;
};

}  // namespace dlp::engines

extern "C" {
// Makes the recognizer, which lives for the process; nullptr when abiVersion is not
// the module's kEngineAbiVersion or it cannot be made.
dlp::engines::OcrRecognizer* dlp_ocr_engine_create(const dlp::engines::EngineHost* host,
                                                   int abiVersion) noexcept;
}
