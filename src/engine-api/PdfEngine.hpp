#pragma once
// The PDF engine: poppler behind a plain interface, in a module of its own
// (dlp-pdf.so) that the library loads on the first PDF it reads. Nothing thrown
// inside the module crosses this interface: every failure comes back in the result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine-api/EngineHost.hpp"

namespace dlp::engines {

inline constexpr const char* kPdfModuleName = "dlp-pdf.so";
inline constexpr const char* kPdfFactorySymbol = "dlp_pdf_engine_create";

enum class PdfOpening { Opened, Encrypted, Refused };

struct PdfPageText {
    bool ok = true;
    std::string text;   // the page's text, poppler's page break at its end
    std::string error;  // why the page could not be read, when !ok
};

struct PdfDocumentText {
    PdfOpening opening = PdfOpening::Refused;
    std::string openError;  // why the document did not open
    std::vector<PdfPageText> pages;
    // The annotations' and form fields' lines, a line each; when they could not be
    // read, annotationsError says why.
    bool annotationsRead = false;
    bool annotationsCut = false;  // the text bound was reached: later lines not read
    std::string annotations;
    std::string annotationsError;
    // Reading failed outside a page after the document opened (no memory, ...): the
    // rest of this record is not to be used.
    bool failed = false;
    std::string failure;
};

// One page drawn as 8-bit grey, a byte a pixel, rows one after the other.
struct PdfPageImage {
    bool ok = false;
    int width = 0, height = 0, dpi = 0;
    std::string gray;
    std::string error;  // why it was not drawn, when !ok
};

class PdfEngine {
  public:
    virtual ~PdfEngine() = default;
    // Draws page `page` (0 for the first) of the document in bytes at dpi, or at the
    // resolution that keeps it within maxPixels when dpi would make it larger.
    virtual void RenderPage(const char* bytes, size_t size, int page, int dpi, uint64_t maxPixels,
                            PdfPageImage& out) noexcept = 0;
    // The text of the document in bytes (which stay the caller's), its pages read by
    // up to `cores` threads.
    virtual void ReadDocument(const char* bytes, size_t size, unsigned cores,
                              PdfDocumentText& out) noexcept = 0;
};

}  // namespace dlp::engines

extern "C" {
// Makes the engine, which lives for the process; nullptr when abiVersion is not the
// module's kEngineAbiVersion or the engine cannot be made.
dlp::engines::PdfEngine* dlp_pdf_engine_create(const dlp::engines::EngineHost* host,
                                               int abiVersion) noexcept;
}
