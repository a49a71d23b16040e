#pragma once
// The whole content of a file, for readers that work on bytes in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp::docparse {

// The error is the system's ("open PATH: no such file or directory").
Result<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

}  // namespace dlp::docparse
