#include "doctotext/tasktransfer/DocumentTasks.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <thread>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/tasktransfer/TaskTransferPaths.hpp"

namespace dlp::doctotext {
namespace {

// The task word arrives in one read of at most this many bytes.
constexpr size_t kMaxTaskWord = 1024;

std::string Text(std::string_view a, std::string_view b) {
    std::string s(a);
    s.append(b);
    return s;
}

}  // namespace

DocumentTasks::DocumentTasks(std::chrono::milliseconds answerDelay) : answerDelay_(answerDelay) {}

DocumentTasks& DocumentTasks::Instance() {
    static DocumentTasks tasks;
    return tasks;
}

std::unique_ptr<TaskServer> DocumentTasks::MakeServer(DocumentTasks& tasks) {
    return std::make_unique<TaskServer>(
        "\t创建文档任务传输服务端监听器出错:", "\t创建文档任务传输服务端监听器成功!",
        [&tasks](int fd, const PeerCredentials& peer) { tasks.HandleConnection(fd, peer); });
}

void DocumentTasks::Init() {
    std::lock_guard lk(mu_);
    for (const auto& kind : DocumentTaskKinds()) {
        const auto i = static_cast<size_t>(kind.task);
        if (made_[i]) continue;
        made_[i] = true;
        DebugPrint(Text(Text("\t创建", kind.label), "(buffer)文档任务队列成功!"),
                   "任务队列初始容量:", queues_[i].Capacity());
    }
    if (!server_) server_ = MakeServer(*this);
    server_->Start(CurrentTaskTransferPaths().documentSocket);
}

void DocumentTasks::Destroy() {
    std::lock_guard lk(mu_);
    for (const auto& kind : DocumentTaskKinds()) {
        const auto i = static_cast<size_t>(kind.task);
        if (!made_[i]) continue;
        DebugPrint(Text(kind.label, "(buffer)文档任务队列容量:"), queues_[i].Capacity(),
                   "已经入队的任务数:", queues_[i].Length());
    }
}

void DocumentTasks::HandleConnection(int fd, const PeerCredentials& peer) {
    char word[kMaxTaskWord];
    ssize_t n;
    do {
        n = ::recv(fd, word, sizeof word, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        DebugPrint("接收任务传输客户端发来的\"任务类型\"出错:",
                   Error("read: " + ErrnoText(errno), errno));
        return;
    }
    const std::string_view received(word, static_cast<size_t>(n));
    DebugPrint("接收任务传输客户端发来的\"任务类型\":", received);
    std::this_thread::sleep_for(answerDelay_);
    const DocumentTaskKind* kind = KindOfWord(received);
    if (!kind) return;

    auto& queue = Queue(kind->task);
    DebugPrint(Text(Text("<--- ", kind->label), "(buffer)文档任务队列容量:"), queue.Capacity(),
               "已经入队的任务数:", queue.Length());
    auto task = queue.TakeFor(peer.pid);
    if (!task) {
        DebugPrint(Text(kind->label, "(buffer)文档任务出队失败:"), task.error());
        return;
    }
    DebugPrint(Text(kind->label, "(buffer)文档任务出队成功!"));
    Stopwatch clock;
    auto written = WriteAll(fd, task->FileContent ? *task->FileContent : std::string_view());
    if (!written)
        DebugPrint(Text(kind->label, "(buffer)文档任务传输出错:"), written.error());
    else
        DebugPrint(Text(kind->label, "(buffer)文档任务传输完成!"), "大小:", *written,
                   "耗时:", clock.Elapsed());
}

}  // namespace dlp::doctotext
