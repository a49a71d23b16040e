#pragma once
// UTF-16 code units to UTF-8, for the names and texts of binary Office files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dlp::ole2 {

// Surrogate pairs joined; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::span<const uint16_t> units);
// The same for `units` little-endian units stored at `bytes`, appended to `out`
// (texts are decoded where they lie, with no copy of their units).
void AppendUtf16Le(std::string& out, const uint8_t* bytes, size_t units);

}  // namespace dlp::ole2
