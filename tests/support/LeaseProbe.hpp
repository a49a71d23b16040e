#pragma once
// Probes of the read leases a test's code takes on a file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace dlp::test {

// Whether an open of path for writing would have to wait for a lease: made with
// O_NONBLOCK, such an open fails with EWOULDBLOCK at once (and starts the lease's
// break) instead of waiting.
inline bool WriterWouldWait(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd < 0 && errno == EWOULDBLOCK;
}

}  // namespace dlp::test
