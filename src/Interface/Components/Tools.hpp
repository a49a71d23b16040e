#pragma once
// Small utilities of the service: strict decimal conversion and random tags.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp {

// Digits and '*' only (at least one) are converted as a signed 64-bit decimal;
// "格式转换失败: ..." when that conversion fails, "字符串非数字格式" for any other text.
Result<int64_t> StringToInt(std::string_view text);

inline constexpr std::string_view kRandomAlphabet =
    "1234567890_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// n characters of kRandomAlphabet from the process-wide generator (thread-safe).
std::string GetRandomString(int n);

}  // namespace dlp
