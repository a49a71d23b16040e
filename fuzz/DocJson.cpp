// The JSON extractor's strict parse and string collection.
#include "doctotext/docextractor/DocJson.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto r = dlp::doctotext::JsonText(bytes);
    if (r && r->size() > bytes.size() * 3 + 16) __builtin_trap();
    return 0;
}
