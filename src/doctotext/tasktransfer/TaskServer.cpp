#include "doctotext/tasktransfer/TaskServer.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include "common/WorkerPool.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext {
namespace {

// Connections served at once, and waiting beyond those; more are closed unserved.
constexpr size_t kConnectionWorkers = 4;
constexpr size_t kConnectionQueue = 64;

std::string PeerAddress(int fd) {
    sockaddr_un addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        len <= offsetof(sockaddr_un, sun_path))
        return {};
    return std::string(addr.sun_path,
                       ::strnlen(addr.sun_path, len - offsetof(sockaddr_un, sun_path)));
}

}  // namespace

TaskServer::TaskServer(std::string_view listenFailed, std::string_view listenOk, Handler handler)
    : listenFailed_(listenFailed), listenOk_(listenOk), handler_(std::move(handler)) {}

TaskServer::~TaskServer() {
    Close();
    if (acceptor_.joinable()) acceptor_.join();
    connections_.reset();  // runs what is queued, then joins
}

bool TaskServer::Start(const std::string& path) {
    std::lock_guard lk(mu_);
    if (recorded_) return true;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        DebugPrint("\t删除旧的套接字文件出错:", Error::FromErrno(errno, "remove", path));
    auto fd = ListenPrivate(path);
    if (!fd) {
        DebugPrint(listenFailed_, fd.error());
        return false;
    }
    listener_ = std::move(*fd);
    path_ = path;
    recorded_ = true;
    DebugPrint(listenOk_, "Listening on:", path);
    if (!connections_)
        connections_ = std::make_unique<WorkerPool>(kConnectionWorkers, kConnectionQueue);
    acceptor_ = std::jthread([this, listenFd = listener_.get()] { AcceptLoop(listenFd); });
    return true;
}

bool TaskServer::Recorded() const {
    std::lock_guard lk(mu_);
    return recorded_;
}

void TaskServer::Close() {
    std::lock_guard lk(mu_);
    if (!recorded_ || closed_) return;
    closed_ = true;
    // Wakes the accept loop, which then ends; the descriptor is closed once it has.
    ::shutdown(listener_.get(), SHUT_RDWR);
    ::unlink(path_.c_str());
}

void TaskServer::AcceptLoop(int listenFd) {
    for (;;) {
        UniqueFd conn(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!conn) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            DebugPrint("\t服务器端退出或接收客户端连接出错:",
                       Error::FromErrno(errno, "accept unix", path_));
            break;
        }
        {
            std::lock_guard lk(mu_);
            if (closed_) break;
        }
        DebugPrint("\t服务器端接收客户端连接成功!", "连接来自:", PeerAddress(conn.get()));
        auto shared = std::make_shared<UniqueFd>(std::move(conn));
        // A full backlog of connections closes this one unserved (shared goes).
        (void)connections_->TrySubmit([this, shared] { Serve(std::move(*shared)); });
    }
    std::lock_guard lk(mu_);
    listener_.reset();
}

void TaskServer::Serve(UniqueFd conn) {
    auto peer = PeerOf(conn.get());
    if (!peer) return;
    if (peer->uid != ::geteuid()) {
        DebugPrint("\t拒绝其他用户的连接，uid:", static_cast<int64_t>(peer->uid));
        return;
    }
    (void)SetIoDeadline(conn.get(), kTaskConnectionDeadline);
    handler_(conn.get(), *peer);
}

}  // namespace dlp::doctotext
