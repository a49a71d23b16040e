#pragma once
// A read lease on an open file (fcntl F_SETLEASE, F_RDLCK): while it holds, nobody has
// opened the file for writing or truncated it since it was taken, so what was read
// from it is what it still holds. An open for writing or a truncation by anyone breaks
// it: the opener waits (up to /proc/sys/fs/lease-break-time) until the holder gives the
// lease up, and the kernel signals the holder with LeaseBreakSignal(), which this
// process ignores; a holder looks with Holds() and gives up with Release().
#include <utility>

#include "common/Error.hpp"

namespace dlp {

// The real-time signal a lease break sends (never SIGIO, whose default ends the
// process). Ignored process-wide from the first Take on; an ignored signal is dropped,
// not queued, and a spawned child starts with it at its default.
int LeaseBreakSignal();

class ReadLease {
  public:
    // Holds nothing.
    ReadLease() = default;
    // Takes a read lease on fd, open read-only. Fails with EAGAIN while anyone has the
    // file open for writing, and with EINVAL or ENOLCK on a file system without leases
    // or one that may change a file without a local open (network, FUSE, overlay):
    // there a lease would not prove the content unchanged. Needs CAP_LEASE unless the
    // file system identity owns the file.
    static Result<ReadLease> Take(int fd);

    // Gives the lease up; the descriptor must still be open.
    ~ReadLease() { Release(); }
    ReadLease(ReadLease&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    ReadLease& operator=(ReadLease&& o) noexcept {
        if (this != &o) {
            Release();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    // True while the lease is held and no break has begun.
    bool Holds() const;
    // Gives the lease up at once, so that a waiting opener proceeds; a no-op once given
    // up. Const: the lease is the kernel's, on the open file; this only names it.
    void Release() const;

  private:
    explicit ReadLease(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace dlp
