#pragma once
// Text bytes seen as the unsigned bytes the binary readers take.
#include <cstdint>
#include <span>
#include <string_view>

namespace dlp {

inline std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace dlp
