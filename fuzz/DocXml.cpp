// The XML extractor's reader (expat, UTF-8 only, no entity declarations).
#include "doctotext/docextractor/DocXml.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto r = dlp::doctotext::XmlText(bytes);
    if (r.text.size() > bytes.size() * 4 + 16) __builtin_trap();  // no entity expansion
    return 0;
}
