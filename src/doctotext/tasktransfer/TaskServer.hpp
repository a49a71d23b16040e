#pragma once
// A task server: listens on a Unix-domain socket and hands each connection to a
// handler on a connection worker of its own. Only the daemon's own user is served:
// a connection from any other uid is closed unread. Connections already being
// served finish when the listener closes.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/LocalSocket.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {
class WorkerPool;
}

namespace dlp::doctotext {

// How long one connection may wait on its peer for a read or a write.
inline constexpr std::chrono::seconds kTaskConnectionDeadline{30};

class TaskServer {
  public:
    using Handler = std::function<void(int fd, const PeerCredentials& peer)>;

    // listenFailed / listenOk: the messages of this server's listener
    // ("\t创建文档任务传输服务端监听器出错:", ...).
    TaskServer(std::string_view listenFailed, std::string_view listenOk, Handler handler);
    // Closes the listener and waits for the connections being served.
    ~TaskServer();
    TaskServer(const TaskServer&) = delete;
    TaskServer& operator=(const TaskServer&) = delete;

    // Removes what is at path, listens there and starts accepting. False (with the
    // message printed) when it cannot listen; a later call may try again. Does
    // nothing while a listener is recorded.
    bool Start(const std::string& path);

    // Whether a listener is recorded (it stays recorded after Close).
    bool Recorded() const;

    // Ends the accept loop and removes the socket file.
    void Close();

  private:
    void AcceptLoop(int listenFd);
    void Serve(UniqueFd conn);

    std::string_view listenFailed_;
    std::string_view listenOk_;
    Handler handler_;

    mutable std::mutex mu_;
    UniqueFd listener_;
    std::string path_;
    bool recorded_ = false;
    bool closed_ = false;
    std::unique_ptr<WorkerPool> connections_;
    std::jthread acceptor_;
};

}  // namespace dlp::doctotext
