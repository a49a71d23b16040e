// The reader of an OpenDocument's body (expat beneath, our own table and slide state).
#include "doctotext/docextractor/odf/OdfBodyText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    (void)dlp::doctotext::odf::OdfBodyText(bytes, text);
    // Spaces are bounded per element: no more than 1,024 bytes of text per input byte.
    if (text.size() > bytes.size() * 1024 + 16) __builtin_trap();
    (void)dlp::doctotext::odf::IsFlatSpreadsheetOrPresentation(bytes);
    return 0;
}
