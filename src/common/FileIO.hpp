#pragma once
// File primitives: an owned descriptor, whole-file reads, one-call writes.
#include <unistd.h>

#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        reset(o.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Everything left to read from fd; errors read "read <path>: <reason>".
Result<std::string> ReadAll(int fd, const std::string& path);
// The whole file; errors read "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadWholeFile(const std::string& path);
// One write call of all of data; a short write is an error.
Status WriteOnce(int fd, std::string_view data, const std::string& path);

}  // namespace dlp
