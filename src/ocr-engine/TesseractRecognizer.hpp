/*
 * Declares the Tesseract-backed OcrRecognizer, whose calls take either encoded image bytes or a
 * bare gray raster with its dimensions; all are noexcept, so results go back through the caller's
 * OcrImageText.
 */
#pragma once
// The OCR engine over Leptonica (decoding) and Tesseract (recognition).
#include "engine-api/OcrRecognizer.hpp"

namespace dlp::engines::ocr {

class TesseractRecognizer final : public OcrRecognizer {
  public:
    void Recognize(const unsigned char* bytes, size_t size, const char* language,
                   OcrImageText& out) noexcept override;
    void Inspect(const unsigned char* bytes, size_t size, OcrImageText& out) noexcept override;
    void RecognizeGray(const unsigned char* gray, int width, int height, int dpi,
                       const char* language, OcrImageText& out) noexcept override;
};

}  // namespace dlp::engines::ocr
