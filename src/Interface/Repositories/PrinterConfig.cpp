#include "Interface/Repositories/PrinterConfig.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/ConsoleLine.hpp"
#include "common/FileIO.hpp"

namespace dlp {

Status PrinterConfirmPipe(int64_t auditType, const std::string& printId,
                          const std::string& socketPrefix) {
    // The id is only ever the tail of a file name inside the pipes directory.
    if (printId.find('/') != std::string::npos || printId.find('\0') != std::string::npos)
        return Fail("打印任务编号无效：" + std::string(printId.c_str()));

    std::string path = socketPrefix + printId;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A peer that never accepts (its backlog full) or never reads cannot hold the call:
    // the send timeout bounds the connect and the write alike.
    const timeval deadline{kPrinterPipeDeadlineSeconds, 0};
    int err = 0;
    if (!fd)
        err = errno;
    else if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof deadline) != 0)
        err = errno;
    else if (path.size() >= sizeof addr.sun_path)
        err = ENAMETOOLONG;
    else {
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        int rc;
        do {
            rc = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) err = errno;
    }
    if (err) {
        Error e = Error::FromErrno(err, "dial unix", path);
        WriteStdoutLine("Connection error");
        LogDebug("连接错误:" + e.message);
        return Fail(std::move(e));
    }

    WriteStdoutLine("auditType is :: " + std::to_string(auditType));
    std::string msg = auditType == 1 ? "yes" : auditType == 0 ? "no" : "";
    if (!msg.empty()) {
        ssize_t n;
        do {
            n = ::send(fd.get(), msg.data(), msg.size(), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0 || static_cast<size_t>(n) != msg.size()) {
            Error e = Error::FromErrno(n < 0 ? errno : EIO, "write unix", path);
            LogDebug("写失败:" + e.message);
            return Fail(std::move(e));
        }
    }
    WriteStdoutLine("Message sent.");
    return {};
}

}  // namespace dlp
