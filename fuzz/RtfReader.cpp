// The RTF reader: any bytes give valid UTF-8 no longer than three bytes per input byte
// (a raw byte that does not decode becomes the three bytes of U+FFFD), or an error.
#include "doctotext/docextractor/rtf/RtfReader.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto text = dlp::doctotext::rtf::RtfToText(bytes);
    if (!text) return 0;
    if (text->size() > bytes.size() * 3) __builtin_trap();
    if (!dlp::IsValidUtf8(*text)) __builtin_trap();
    return 0;
}
