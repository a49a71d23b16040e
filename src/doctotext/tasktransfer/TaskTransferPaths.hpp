#pragma once
// Where the multi-process mode's pieces live: the helper program and the two task
// sockets (in a folder only root can write). Fixed in production; the library's
// own tests point them into scratch folders.
#include <string>

namespace dlp::doctotext {

inline constexpr const char* kTaskTransferProgram = "/opt/vudiv-d/bin/vudiv-tasktransfer";
inline constexpr const char* kDocumentTaskSocket = "/opt/vudiv-d/sock/document-ipc.sock";
inline constexpr const char* kOcrTaskSocket = "/opt/vudiv-d/sock/ocr-ipc.sock";

struct TaskTransferPaths {
    std::string program = kTaskTransferProgram;
    std::string documentSocket = kDocumentTaskSocket;
    std::string ocrSocket = kOcrTaskSocket;
};

// The paths in use (a copy: they can change under a test).
TaskTransferPaths CurrentTaskTransferPaths();

// For tests: the paths to use from now on.
void SetTaskTransferPathsForTesting(TaskTransferPaths paths);

}  // namespace dlp::doctotext
