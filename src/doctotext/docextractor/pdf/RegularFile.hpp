#pragma once
// The whole content of a regular file, read into memory through one descriptor.
// The open does not block and a FIFO, device or directory is refused, so a path
// planted by another user cannot stall the caller. The file is read, not mapped: a
// mapping of a file that another process truncates faults the whole daemon.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::doctotext::pdf {

// Errors read "open PATH: reason" or "read PATH: reason"; a file larger than
// maxBytes, also one that grows past it while being read, is an error.
Result<std::string> ReadRegularFile(std::string_view path, size_t maxBytes);

}  // namespace dlp::doctotext::pdf
