#pragma once
// The PDF engine over poppler: a document's pages (read on several cores for a long
// one), then its annotations and form fields, and a page drawn for recognition, every
// failure caught and reported.
#include "engine-api/PdfEngine.hpp"

namespace dlp::engines::pdf {

class PopplerEngine final : public PdfEngine {
  public:
    void ReadDocument(const char* bytes, size_t size, unsigned cores,
                      PdfDocumentText& out) noexcept override;
    void RenderPage(const char* bytes, size_t size, int page, int dpi, uint64_t maxPixels,
                    PdfPageImage& out) noexcept override;
};

}  // namespace dlp::engines::pdf
