#pragma once
// One watch cycle on a log file: follow it for appended text and hand every chunk
// of new text on, until the file is removed or moved away or the notifier fails.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace dlp {

// Which file a path named when it was read.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct WatchOptions {
    // Receives every chunk of new text (the default hands it to processContent).
    std::function<void(std::string_view)> onContent;
    // The file the previous cycle followed at this path. When the path now names another
    // file (it was rotated or recreated), the text that file already holds is new and is
    // handed on first; otherwise, as at start-up, it is not.
    std::optional<FileIdentity> previous;
    // Ends the cycle when a stop is requested (the monitor's owner shutting it down).
    std::stop_token stop;
    // Test hooks: after the first read, and once the path is on the watch list.
    std::function<void()> afterRead;
    std::function<void()> onWatching;
};

// Runs one cycle on path and returns when it has ended: the identity of the file that
// was followed, or nothing when the cycle could not start.
std::optional<FileIdentity> addWatch(const std::string& path, const WatchOptions& options = {});

}  // namespace dlp
