// The vector scan for invisible characters agrees with a byte-by-byte one, and
// taking them out leaves none, not even one the bytes around them make.
#include "doctotext/keywords/Ignorables.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

size_t Naive(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i)
        for (std::string_view z : {"\xC2\xAD", "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D",
                                   "\xE2\x81\xA0", "\xEF\xBB\xBF"})
            if (s.substr(i).starts_with(z)) return i;
    return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (dlp::doctotext::FindIgnorable(bytes) != Naive(bytes)) __builtin_trap();
    std::string without;
    dlp::doctotext::AppendWithoutIgnorables(bytes, without);
    if (Naive(without) != std::string_view::npos) __builtin_trap();
    return 0;
}
