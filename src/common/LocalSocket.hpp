#pragma once
// Unix-domain stream sockets between this process and programs it starts: a
// listener only this user can reach, a dial, the peer's credentials, and deadlines
// for a connection's reads and writes.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {

// Who is at the other end of a connection, as the kernel saw it connect.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Listens on path with mode 0600. The socket is bound under a temporary name and
// renamed into place once its mode is set, so there is no moment at which another
// user could connect; whatever was at path is replaced. The folder holding path
// must belong to this user and be writable by nobody else (it is created, 0755,
// with its parents, when missing), or anyone could swap the socket.
Result<UniqueFd> ListenPrivate(const std::string& path);

// Connects to the socket at path.
Result<UniqueFd> DialUnix(const std::string& path);

Result<PeerCredentials> PeerOf(int fd);

// The longest a read or a write on fd may wait before it fails (EAGAIN).
Status SetIoDeadline(int fd, std::chrono::milliseconds deadline);

// Writes all of bytes (never raising SIGPIPE); the number written, or the error.
Result<size_t> WriteAll(int fd, std::string_view bytes);

}  // namespace dlp
