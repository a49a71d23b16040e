#pragma once
// The document side of the multi-process mode: one queue of in-memory documents
// per kind, and the document task server through which the task-transfer program
// fetches them. Made by the first Init in multi-process mode and kept for the rest
// of the process: Destroy reports what is queued and releases nothing, because the
// burn check calls it after every file while other files are still being extracted.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "doctotext/tasktransfer/DocumentTaskKind.hpp"
#include "doctotext/tasktransfer/TaskQueue.hpp"
#include "doctotext/tasktransfer/TaskServer.hpp"

namespace dlp::doctotext {

// One queued in-memory document; only its bytes cross the socket. The bytes are
// shared, so that a connection still writing them keeps them alive.
struct DocumentBufferTask {
    std::shared_ptr<const std::string> FileContent;
    int64_t FileSize = 0;
    std::string FileType;
};

// The wait between reading a task word and answering it.
inline constexpr std::chrono::milliseconds kAnswerDelay{10};

class DocumentTasks {
  public:
    static DocumentTasks& Instance();

    // Multi-process mode: makes the queues not made yet and starts the server (on
    // the current document socket path) unless it is already listening.
    void Init();
    // Prints each queue's capacity and length (multi-process mode only).
    void Destroy();

    TaskQueue<DocumentBufferTask>& Queue(DocumentTask task) {
        return queues_[static_cast<size_t>(task)];
    }

    // One connection of the document task socket protocol.
    void HandleConnection(int fd, const PeerCredentials& peer);

    // For tests: a server of this protocol that is not the process's own.
    static std::unique_ptr<TaskServer> MakeServer(DocumentTasks& tasks);

    // answerDelay: the wait between reading a task word and answering it.
    explicit DocumentTasks(std::chrono::milliseconds answerDelay = kAnswerDelay);

  private:
    std::chrono::milliseconds answerDelay_;
    std::mutex mu_;
    std::array<bool, 7> made_{};
    std::array<TaskQueue<DocumentBufferTask>, 7> queues_;
    std::unique_ptr<TaskServer> server_;
};

}  // namespace dlp::doctotext
