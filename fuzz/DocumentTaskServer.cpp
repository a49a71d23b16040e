// The server side of the document task socket: whatever a client sends, the
// connection ends with the whole queued document or with nothing.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "doctotext/tasktransfer/DocumentTasks.hpp"

using namespace dlp::doctotext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DocumentTasks tasks(std::chrono::milliseconds(0));
    static const auto document = std::make_shared<const std::string>(3000, 'd');
    for (const auto& kind : DocumentTaskKinds())
        if (tasks.Queue(kind.task).Length() == 0)
            tasks.Queue(kind.task).Append({document, 3000, ""});

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    const size_t sent = size > 1024 ? 1024 : size;  // stays within the socket's buffer
    if (sent > 0 && ::write(fds[1], data, sent) != static_cast<ssize_t>(sent)) std::abort();
    ::shutdown(fds[1], SHUT_WR);
    tasks.HandleConnection(fds[0], {::getpid(), ::geteuid(), ::getegid()});
    ::close(fds[0]);

    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[1], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(fds[1]);
    const std::string word(reinterpret_cast<const char*>(data), sent);
    const bool known = KindOfWord(word) != nullptr;
    if (got != (known ? *document : std::string())) std::abort();
    return 0;
}
