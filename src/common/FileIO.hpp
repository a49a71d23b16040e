#pragma once
// File primitives: an owned descriptor, whole-file reads, one-call writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {

// Everything left to read from fd, at most maxBytes of it (truncated, when given, tells
// whether more was left unread); errors read "read <path>: <reason>".
Result<std::string> ReadAll(int fd, const std::string& path, size_t maxBytes = SIZE_MAX,
                            bool* truncated = nullptr);
// The whole file; errors read "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadWholeFile(const std::string& path);
// One write call of all of data; a short write is an error.
Status WriteOnce(int fd, std::string_view data, const std::string& path);

}  // namespace dlp
