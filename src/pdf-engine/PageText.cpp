#include "pdf-engine/PageText.hpp"

#include <poppler-page.h>

#include <exception>
#include <memory>

#include "common/TextFields.hpp"
#include "pdf-engine/PopplerErrors.hpp"

namespace dlp::engines::pdf {
namespace {

bool IsBlank(const std::string& text) {
    return TrimSpace(text).empty();
}

std::string PageName(int index) {
    return "page " + std::to_string(index + 1);
}

Result<std::string> Read(const poppler::document& doc, int index) {
    PopplerErrorScope errors;
    const std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page) return std::string();
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    std::string text(utf8.begin(), utf8.end());
    if (errors.Count() > 0 && IsBlank(text)) return Fail(PageName(index) + ": " + errors.First());
    return text;
}

}  // namespace

Result<std::string> PageText(const poppler::document& doc, int index) {
    try {
        return Read(doc, index);
    } catch (const std::exception& e) {
        return Fail(PageName(index) + ": " + e.what());
    } catch (...) {
        return Fail(PageName(index) + ": poppler failed");
    }
}

}  // namespace dlp::engines::pdf
