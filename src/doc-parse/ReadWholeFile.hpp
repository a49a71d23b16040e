#pragma once
// The whole content of a file, for readers that work on bytes in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp::docparse {

// The most read of one file (1 GiB): a larger file is read up to there only, as the
// other whole-file readers of the library do.
inline constexpr size_t kMaxWholeFile = size_t{1} << 30;

// A regular file's content, up to kMaxWholeFile bytes. The error is the system's
// ("open PATH: no such file or directory"), or "open PATH: not a regular file".
Result<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

}  // namespace dlp::docparse
