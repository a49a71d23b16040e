/*
 * Turns doubles into decimal text and unpacks RK numbers; FormatRk takes what DecodeRk returns, so
 * an undivided integer is printed without passing through floating point.
 */
#include "xls/NumberText.hpp"

#include <array>
#include <bit>
#include <charconv>

namespace dlp::xls {

std::string FormatNumber(double value) {
    // Fixed notation of a double needs at most ~330 characters.
    std::array<char, 400> buf;
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (r.ec != std::errc()) return "0";
    return std::string(buf.data(), r.ptr);
}

RkValue DecodeRk(uint32_t rk) {
    RkValue v;
    if (rk & kRkIntegerBit) {
        // The signed shift drops the two flag bits and keeps the sign: 403 holds 100 with both
        // bits set, so the value becomes 1 after the division.
        v.integer = static_cast<int32_t>(rk) >> 2;
        v.value = v.integer;
        v.plainInteger = true;
    } else {
        v.value = std::bit_cast<double>(static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32);
    }
    if (rk & kRkDivideBit) {
        v.value /= 100;
        v.plainInteger = false;
    }
    return v;
}

std::string FormatRk(const RkValue& v) {
    if (v.plainInteger) return std::to_string(v.integer);
    return FormatNumber(v.value);
}

}  // namespace dlp::xls
