// Fuzz target for the MO catalogue reader: any bytes must give entries or an
// error, never a read outside the input or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Languageconfig/i18n/MoFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto entries = dlp::ParseMO(bytes, "fuzz.mo");
    if (entries) {
        uint64_t total = 0;
        for (const auto& e : *entries) total += e.MsgID.size() + e.MsgStr.size();
        if (total > dlp::kMoMaxCopyFactor * size) __builtin_trap();
    }
    return 0;
}
