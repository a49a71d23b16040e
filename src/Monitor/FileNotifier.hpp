#pragma once
// File-change notifier over inotify: watches paths for write, removal, move and
// attribute changes. Next() waits for events; Close() (from any thread) makes a
// waiting or later Next() report that the notifier is closed.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/Error.hpp"
#include "common/FileIO.hpp"

namespace dlp {

enum FileOp : uint32_t {
    kOpCreate = 1u << 0,
    kOpWrite = 1u << 1,
    kOpRemove = 1u << 2,
    kOpRename = 1u << 3,
    kOpChmod = 1u << 4,
};

struct FileEvent {
    std::string name;  // the watched path
    uint32_t ops = 0;  // FileOp bits
};

struct NotifierClosed {};

class FileNotifier {
  public:
    static Result<FileNotifier> Create();

    // Puts path on the watch list.
    Status Add(const std::string& path);
    // The next events, an error of the notifier, or NotifierClosed once Close() was called.
    std::variant<std::vector<FileEvent>, Error, NotifierClosed> Next();
    // Wakes Next() for good; safe to call from another thread and more than once.
    void Close();

  private:
    FileNotifier(UniqueFd inotify, UniqueFd wake)
        : inotify_(std::move(inotify)), wake_(std::move(wake)) {}
    UniqueFd inotify_;
    UniqueFd wake_;                                     // eventfd written by Close()
    std::vector<std::pair<int, std::string>> watches_;  // descriptor -> path
};

}  // namespace dlp
