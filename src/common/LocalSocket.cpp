/*
 * Sets up Unix stream sockets and moves bytes over them. A listener is bound under a temporary
 * name, restricted, renamed into place and then set to listen, and a failure on the way removes
 * the name it left behind. Listening and dialling share the helpers that build the address and
 * create the socket. Descriptors are held by UniqueFd, so early returns close them.
 */
#include "common/LocalSocket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dlp {
namespace {

Result<sockaddr_un> AddressOf(const std::string& path, std::string_view op) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating NUL, which the copy below includes. An empty
    // path is refused with the same error.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return Fail(Error::FromErrno(ENAMETOOLONG, op, path));
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

Result<UniqueFd> StreamSocket(std::string_view op, const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return Fail(Error::FromErrno(errno, op, path));
    return fd;
}

// The folder (made with its missing parents) must be ours and closed to everyone
// else's writes.
Status CheckFolder(const std::string& dir) {
    // For "/run/a/b" this tries "/run", "/run/a" and "/run/a/b" in turn. The search starts at 1 to
    // pass over a leading slash, and folders that already exist are accepted.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return Fail(Error::FromErrno(errno, "mkdir", part));
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    // lstat does not follow a symbolic link in the last component, so a link fails the folder test
    // even when it leads to a good folder.
    if (::lstat(dir.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", dir));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return Fail(dir + ": not a folder that only this user can write");
    return {};
}

}  // namespace

Result<UniqueFd> ListenPrivate(const std::string& path) {
    const auto slash = path.rfind('/');
    // A path without a slash, or directly under the root, is refused, as there is no folder to
    // check.
    if (slash == std::string::npos || slash == 0)
        return Fail("listen unix " + path + ": no folder");
    if (auto ok = CheckFolder(path.substr(0, slash)); !ok) return Fail(ok.error());

    // For "/run/x/sock" and process 42 this is "/run/x/.42sock". Staying in the same folder lets
    // rename replace the target in one step. A leftover of that name is unlinked first, because
    // bind fails on an existing one.
    const std::string temp =
        path.substr(0, slash + 1) + "." + std::to_string(::getpid()) + path.substr(slash + 1);
    // The length limit applies to the temporary name, which is longer than path, so path fits too.
    auto addr = AddressOf(temp, "listen unix");
    if (!addr) return Fail(addr.error());
    auto fd = StreamSocket("listen unix", path);
    if (!fd) return fd;
    ::unlink(temp.c_str());
    if (::bind(fd->get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
        return Fail(Error::FromErrno(errno, "listen unix", path));
    Status placed;
    if (::chmod(temp.c_str(), 0600) != 0)
        placed = Fail(Error::FromErrno(errno, "chmod", temp));
    else if (::rename(temp.c_str(), path.c_str()) != 0)
        placed = Fail(Error::FromErrno(errno, "rename", path));
    if (!placed) {
        ::unlink(temp.c_str());
        return Fail(placed.error());
    }
    // Until this call connections are refused, so no client gets in before the mode is set.
    if (::listen(fd->get(), SOMAXCONN) != 0) {
        // Saved because unlink may change errno.
        const int err = errno;
        ::unlink(path.c_str());
        return Fail(Error::FromErrno(err, "listen unix", path));
    }
    return fd;
}

Result<UniqueFd> DialUnix(const std::string& path) {
    auto addr = AddressOf(path, "dial unix");
    if (!addr) return Fail(addr.error());
    auto fd = StreamSocket("dial unix", path);
    if (!fd) return fd;
    int rc;
    do {
        rc = ::connect(fd->get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return Fail(Error::FromErrno(errno, "dial unix", path));
    return fd;
}

Result<PeerCredentials> PeerOf(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return Fail(Error("getsockopt SO_PEERCRED: " + ErrnoText(errno), errno));
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

Status SetIoDeadline(int fd, std::chrono::milliseconds deadline) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline).count();
    // 1500 ms becomes 1 s and 500000 µs. A zero deadline means no timeout at all to these socket
    // options.
    const timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    for (int opt : {SO_RCVTIMEO, SO_SNDTIMEO})
        if (::setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof tv) != 0)
            return Fail(Error("setsockopt: " + ErrnoText(errno), errno));
    return {};
}

Result<size_t> WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A send may take just part of the data, so the loop goes on from done. If a later send
        // fails, the caller gets the error without the count already sent.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Error("write: " + ErrnoText(errno), errno));
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace dlp
