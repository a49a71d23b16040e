#include "pdf-engine/PopplerEngine.hpp"

#include <exception>
#include <new>
#include <string_view>

#include "pdf-engine/AnnotationText.hpp"
#include "pdf-engine/HostDebug.hpp"
#include "pdf-engine/OpenPdf.hpp"
#include "pdf-engine/ParallelPages.hpp"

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

}  // namespace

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
    static dlp::engines::pdf::PopplerEngine* engine =
        new (std::nothrow) dlp::engines::pdf::PopplerEngine();
    return engine;
}
