#pragma once
// File primitives: an owned descriptor, whole-file reads, one-call writes.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {

// Opens a file for reading without blocking and refuses anything that is not a
// regular file, so that a FIFO or device planted by another user cannot stall or
// feed the caller. Errors read "open PATH: reason" or "open PATH: not a regular file".
Result<UniqueFd> OpenRegularFile(std::string_view path);

// The same open for a file relative to the directory open as dirFd (AT_FDCWD: the
// working directory), with the caller's flags (O_CLOEXEC, O_NOCTTY and O_NONBLOCK are
// added; mode applies when O_CREAT creates the file). shown names the file in the
// errors; a failed fstat reads "STATOP SHOWN: reason".
Result<UniqueFd> OpenRegularFileAt(int dirFd, const std::string& name, int flags, mode_t mode,
                                   std::string_view shown, std::string_view statOp = "open");

inline constexpr std::string_view kNotRegularFileText = "not a regular file";
// Whether OpenRegularFile refused the file for not being a regular file.
inline bool IsNotRegularFile(const Error& e) {
    return e.code == 0 && e.message.ends_with(kNotRegularFileText);
}

// What a whole-file read leaves reserved past the data of a regular file: parsers
// that need readable padding after their input (simdjson wants 64 bytes) can grow
// the string into it without copying the data.
inline constexpr size_t kReadSlack = 64;

// Everything left to read from fd, at most maxBytes of it; *truncated (when given)
// tells whether the file went on past them. Errors read "read <path>: <reason>".
Result<std::string> ReadAll(int fd, std::string_view path, size_t maxBytes = SIZE_MAX,
                            bool* truncated = nullptr);

// The same read by position, from offset to the end: the descriptor's own offset is
// neither used nor moved, so descriptors that share it (dups) can be read this way
// one after another or at once.
Result<std::string> ReadAllAt(int fd, uint64_t offset, std::string_view path,
                              size_t maxBytes = SIZE_MAX, bool* truncated = nullptr);

// A second descriptor of the regular file open as fd, owned by the caller (a dup:
// it shares the file offset, so it is read by position); anything but a regular
// file is refused like OpenRegularFile refuses it. name stands for the file in the
// errors ("open NAME: reason", "open NAME: not a regular file").
Result<UniqueFd> DupRegularFile(int fd, std::string_view name);

// A regular file (see OpenRegularFile), whole up to maxBytes.
Result<std::string> ReadRegularFile(std::string_view path, size_t maxBytes = SIZE_MAX,
                                    bool* truncated = nullptr);

// The whole file, of whatever kind (the daemon's own files); errors read
// "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadWholeFile(const std::string& path);
// The size stat gives for path, 0 when it gives none: a hint for the readers that
// take one, never a bound (the file is read through a descriptor of its own).
int64_t SizeHintOfPath(const std::string& path);
// One write call of all of data; a short write is an error.
Status WriteOnce(int fd, std::string_view data, const std::string& path);

}  // namespace dlp
