#pragma once
// UTF-16 code units to UTF-8, for the names and texts of binary Office files.
#include <cstdint>
#include <span>
#include <string>

namespace dlp::ole2 {

// Surrogate pairs joined; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::span<const uint16_t> units);
// One code point (U+0000 to U+10FFFF) appended as UTF-8.
void AppendUtf8(std::string& out, uint32_t cp);

}  // namespace dlp::ole2
