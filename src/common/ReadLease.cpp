#include "common/ReadLease.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace dlp {
namespace {

// Past glibc's own real-time signals (SIGRTMIN is already past them) and clear of
// the low ones that other libraries tend to take.
constexpr int kLeaseBreakSignalOffset = 7;

// File systems where every change to a file's content goes through a local open or
// truncation, which is what breaks a lease.
bool LeaseSeesEveryWrite(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

int LeaseBreakSignal() {
    static const int sig = [] {
        const int s = SIGRTMIN + kLeaseBreakSignalOffset;
        ::signal(s, SIG_IGN);
        return s;
    }();
    return sig;
}

Result<ReadLease> ReadLease::Take(int fd) {
    if (!LeaseSeesEveryWrite(fd))
        return Fail(Error("lease: the file system may change the file unseen", ENOLCK));
    // The signal first: a break with none set would send SIGIO.
    if (::fcntl(fd, F_SETSIG, LeaseBreakSignal()) != 0)
        return Fail(Error("lease: " + ErrnoText(errno), errno));
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
        return Fail(Error("lease: " + ErrnoText(errno), errno));
    return ReadLease(fd);
}

bool ReadLease::Holds() const {
    // A lease being broken answers the type it is to become (F_UNLCK for a writer).
    return fd_ >= 0 && ::fcntl(fd_, F_GETLEASE) == F_RDLCK;
}

void ReadLease::Release() const {
    if (fd_ >= 0) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
}

}  // namespace dlp
