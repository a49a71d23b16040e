#include "doctotext/tasktransfer/TaskTransferClient.hpp"

#include <sys/socket.h>

#include <cerrno>

#include "common/LocalSocket.hpp"
#include "doctotext/extractor_interface/Extraction.hpp"
#include "doctotext/tasktransfer/TaskServer.hpp"

namespace dlp::doctotext {

Result<std::string> FetchTask(const std::string& socketPath, std::string_view word) {
    auto fd = DialUnix(socketPath);
    if (!fd) return Fail(fd.error());
    (void)SetIoDeadline(fd->get(), kTaskConnectionDeadline);
    if (word != kOcrTaskWord) {
        if (auto sent = WriteAll(fd->get(), word); !sent) return Fail(sent.error());
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd->get(), buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Error("read " + socketPath + ": " + ErrnoText(errno), errno));
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxMemberOutput))
            return Fail("read " + socketPath + ": the task is larger than 1 GiB");
        bytes.append(buf, static_cast<size_t>(n));
    }
    if (bytes.empty()) return Fail("no " + std::string(word) + " task was handed over");
    return bytes;
}

}  // namespace dlp::doctotext
