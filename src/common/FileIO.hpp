#pragma once
// File primitives: an owned descriptor, whole-file reads, one-call writes.
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {

// Everything left to read from fd; errors read "read <path>: <reason>".
Result<std::string> ReadAll(int fd, const std::string& path);
// The whole file; errors read "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadWholeFile(const std::string& path);
// One write call of all of data; a short write is an error.
Status WriteOnce(int fd, std::string_view data, const std::string& path);

}  // namespace dlp
