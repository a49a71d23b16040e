#pragma once
// The nesting limit of archives: an archive at a depth greater than 9 is refused
// with its kind's limit message followed by 9.
#include <string_view>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::compress {

inline constexpr int kMaxDepth = 9;

inline constexpr std::string_view kZipDepthMessage = "解析zip文档，达到最大解压层数:";
inline constexpr std::string_view kTarDepthMessage = "解析tar文档，达到最大解压层数:";
inline constexpr std::string_view kGzDepthMessage = "解析gz文档，达到最大解压层数:";
inline constexpr std::string_view kRarDepthMessage = "解析rar文档，达到最大解压层数:";
inline constexpr std::string_view k7zDepthMessage = "解析文档，达到最大解压层数:";

// True (after the message) when the depth is over the limit.
inline bool DepthExceeded(int depth, std::string_view message) {
    if (depth <= kMaxDepth) return false;
    DebugPrint(message, kMaxDepth);
    return true;
}

}  // namespace dlp::doctotext::compress
