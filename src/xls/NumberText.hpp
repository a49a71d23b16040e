#pragma once
// Decimal text of cell numbers: the shortest form that reads back as the same
// double, never in exponent form; and the RK encoding of compact numbers.
#include <cstdint>
#include <string>

namespace dlp::xls {

inline constexpr uint32_t kRkDivideBit = 0x01;
inline constexpr uint32_t kRkIntegerBit = 0x02;

std::string FormatNumber(double value);

struct RkValue {
    double value = 0;
    bool plainInteger = false;  // an integer that was not divided by 100
    int32_t integer = 0;
};
RkValue DecodeRk(uint32_t rk);
// A plain integer in decimal, every other value as FormatNumber.
std::string FormatRk(const RkValue& v);

}  // namespace dlp::xls
