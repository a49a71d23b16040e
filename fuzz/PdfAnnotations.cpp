// A PDF's annotation contents and form field values, read from its objects.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf-engine/AnnotationText.hpp"
#include "pdf-engine/OpenPdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The reader runs while a poppler document is alive, as in the extractor.
    const auto doc = dlp::engines::pdf::OpenPdf(bytes);
    if (!doc) return 0;
    const auto text = dlp::engines::pdf::AnnotationText(bytes);
    // Shared strings repeat, within the bound.
    if (text && text->text.size() > bytes.size() * dlp::engines::pdf::kMaxLineBytesPerInputByte +
                                        dlp::engines::pdf::kMinLineBytes)
        __builtin_trap();
    return 0;
}
