#include "pdf-engine/OpenPdf.hpp"

#include <exception>
#include <string>

#include "pdf-engine/PopplerErrors.hpp"

namespace dlp::engines::pdf {
namespace {

std::string WithFirstReport(std::string what, const PopplerErrorScope& errors) {
    if (errors.Count() > 0) what += ": " + errors.First();
    return what;
}

Result<std::unique_ptr<poppler::document>> Open(std::string_view bytes) {
    PopplerErrorScope errors;
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc) return Fail(WithFirstReport("poppler cannot load the document", errors));
    // Nothing else may be asked of a locked document: poppler has no catalog for
    // it yet and crashes on the page count.
    if (doc->is_locked()) {
        doc->unlock("", "");
        if (doc->is_locked()) return Fail(std::string(kEncryptedPdfText));
    }
    return doc;
}

}  // namespace

Result<std::unique_ptr<poppler::document>> OpenPdf(std::string_view bytes) {
    if (bytes.size() > kMaxPdfBytes)
        return Fail("document of " + std::to_string(bytes.size()) + " bytes is larger than " +
                    std::to_string(kMaxPdfBytes) + " bytes");
    RoutePopplerErrors();
    try {
        return Open(bytes);
    } catch (const std::exception& e) {
        return Fail(std::string("poppler failed opening the document: ") + e.what());
    } catch (...) {
        return Fail("poppler failed opening the document");
    }
}

}  // namespace dlp::engines::pdf
