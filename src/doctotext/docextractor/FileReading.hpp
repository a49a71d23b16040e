#pragma once
// Whole-file reads and a plain byte source for the document extractors.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp::doctotext {

// Opens a file for reading without blocking and refuses anything that is not a
// regular file, so that a FIFO or device planted by another user cannot stall or
// feed the caller. Errors read "open PATH: reason".
Result<UniqueFd> OpenRegularFile(std::string_view path);

// An open file descriptor, closed on every way out.
class OpenFile {
public:
    // Opens for reading; the error reads "open PATH: reason".
    static Result<OpenFile> Open(std::string_view path);
    OpenFile(OpenFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
        other.fd_ = -1;
    }
    OpenFile& operator=(OpenFile&&) = delete;
    ~OpenFile();

    // Up to n bytes; 0 at the end of the file. The error reads "read PATH: reason".
    Result<size_t> Read(char* dst, size_t n);
    // The rest of the file.
    Result<std::string> ReadAll();

private:
    OpenFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// The whole file; open and read failures are told apart for the messages that name
// them.
struct WholeFile {
    std::string bytes;
    std::optional<Error> openError;
    std::optional<Error> readError;
};
WholeFile ReadWholeFile(std::string_view path);

}  // namespace dlp::doctotext
