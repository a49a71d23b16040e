#pragma once
// The library's extractor of images (BMP, GIF, PNG, JPEG, TIFF): optical character
// recognition, asynchronous. Every operation hands the image to the OCR service's
// workers and returns at once with empty text and empty elapsed text; the
// recognised text arrives later in the service's result queue. A callback form
// then calls its handler once, with empty text, so that a walk goes on.
//
// In multi-process mode (USE_MULTIPROCESS_MODE) the callback file form runs the
// `tesseract` command on the file and its result carries the caller's context;
// otherwise, and for the plain forms, recognition runs in-process.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::ocr {

class OcrService;

class OcrEngine final : public TextExtractor {
  public:
    // On the process's service, or on the given one (tests).
    OcrEngine() = default;
    explicit OcrEngine(OcrService& service) : service_(&service) {}

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
    CallbackResult Stream(const Source& source, const ExtractContext& ctx,
                          const Handler& handler) const override;

  private:
    OcrService& Service() const;

    OcrService* service_ = nullptr;
};

}  // namespace dlp::doctotext::ocr
