#include "pdf-engine/PopplerEngine.hpp"

#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "pdf-engine/AnnotationText.hpp"
#include "pdf-engine/HostDebug.hpp"
#include "pdf-engine/OpenPdf.hpp"
#include "pdf-engine/ParallelPages.hpp"
#include "pdf-engine/SharedColourProfiles.hpp"

namespace dlp::engines::pdf {
namespace {

void Read(std::string_view bytes, unsigned cores, PdfDocumentText& out) {
    auto doc = OpenPdf(bytes);
    if (!doc) {
        out.opening =
            doc.error().message == kEncryptedPdfText ? PdfOpening::Encrypted : PdfOpening::Refused;
        out.openError = doc.error().message;
        return;
    }
    out.opening = PdfOpening::Opened;
    const unsigned workers = PageWorkers((*doc)->pages(), cores);
    auto pages = ReadPages(bytes, **doc, workers);
    out.pages.reserve(pages.size());
    for (auto& p : pages) {
        if (p)
            out.pages.push_back({true, std::move(*p), {}});
        else
            out.pages.push_back({false, {}, std::move(p.error().message)});
    }
    if (auto notes = AnnotationText(bytes)) {
        out.annotationsRead = true;
        out.annotations = std::move(notes->text);
        out.annotationsCut = notes->cut;
    } else {
        out.annotationsError = notes.error().message;
    }
}

void Render(std::string_view bytes, int index, int dpi, uint64_t maxPixels, PdfPageImage& out) {
    auto doc = OpenPdf(bytes);
    if (!doc) {
        out.error = doc.error().message;
        return;
    }
    if (index < 0 || index >= (*doc)->pages()) {
        out.error = "no page " + std::to_string(index + 1);
        return;
    }
    const std::unique_ptr<poppler::page> page((*doc)->create_page(index));
    if (!page) {
        out.error = "page " + std::to_string(index + 1) + " does not open";
        return;
    }
    // The resolution that keeps the drawing within maxPixels.
    const poppler::rectf box = page->page_rect();
    const double inches = std::max(box.width(), 1.0) / 72.0 * std::max(box.height(), 1.0) / 72.0;
    double resolution = dpi;
    if (inches * resolution * resolution > static_cast<double>(maxPixels))
        resolution = std::sqrt(static_cast<double>(maxPixels) / inches);
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    const poppler::image image = renderer.render_page(page.get(), resolution, resolution);
    if (!image.is_valid() || image.format() != poppler::image::format_gray8) {
        out.error = "page " + std::to_string(index + 1) + " could not be drawn";
        return;
    }
    out.width = image.width();
    out.height = image.height();
    out.dpi = static_cast<int>(resolution);
    out.gray.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int row = 0; row < out.height; ++row)
        std::memcpy(out.gray.data() + static_cast<size_t>(row) * static_cast<size_t>(out.width),
                    image.const_data() +
                        static_cast<size_t>(row) * static_cast<size_t>(image.bytes_per_row()),
                    static_cast<size_t>(out.width));
    out.ok = true;
}

}  // namespace

void PopplerEngine::RenderPage(const char* bytes, size_t size, int page, int dpi,
                               uint64_t maxPixels, PdfPageImage& out) noexcept {
    out = {};
    try {
        Render(std::string_view(bytes, size), page, dpi, maxPixels, out);
    } catch (const std::exception& e) {
        out.ok = false;
        out.gray.clear();
        try {
            out.error = e.what();
        } catch (...) {
        }
    } catch (...) {
        out.ok = false;
        out.gray.clear();
    }
}

void PopplerEngine::ReadDocument(const char* bytes, size_t size, unsigned cores,
                                 PdfDocumentText& out) noexcept {
    // "poppler failed" fits a string's own buffer: it is set without allocating.
    const auto failed = [&out](const char* what) {
        out.failed = true;
        try {
            out.failure = what;
        } catch (...) {
            out.failure = "poppler failed";
        }
    };
    try {
        Read(std::string_view(bytes, size), cores, out);
    } catch (const std::exception& e) {
        failed(e.what());
    } catch (...) {
        failed("poppler failed");
    }
}

}  // namespace dlp::engines::pdf

extern "C" __attribute__((visibility("default"))) dlp::engines::PdfEngine* dlp_pdf_engine_create(
    const dlp::engines::EngineHost* host, int abiVersion) noexcept {
    if (abiVersion != dlp::engines::kEngineAbiVersion || host == nullptr) return nullptr;
    dlp::engines::pdf::SetHost(*host);
    static dlp::engines::pdf::PopplerEngine* engine = [] {
        dlp::engines::pdf::MakeSharedColourProfiles();
        return new (std::nothrow) dlp::engines::pdf::PopplerEngine();
    }();
    return engine;
}
