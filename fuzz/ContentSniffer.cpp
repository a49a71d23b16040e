// Content identification on arbitrary bytes: the whole sniffer, including the ZIP,
// OLE2, PNG and JSON-prefix readers, with both window endings.
#include "doctotext/fileidentify/ContentSniffer.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doctotext/fileidentify/Identify.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto id = dlp::doctotext::IdentifyFromBuffer(bytes);
    if (id.mimeType.empty()) __builtin_trap();
    dlp::doctotext::SniffContent(bytes, true);
    return 0;
}
