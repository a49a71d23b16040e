#include "Monitor/AddWatch.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Monitor/DoneSignal.hpp"
#include "Monitor/FileNotifier.hpp"
#include "Monitor/MonitorDlpTask/ProcessContent.hpp"
#include "common/FileIO.hpp"

namespace dlp {
namespace {

struct Snapshot {
    std::string content;
    FileIdentity identity;
};

Result<Snapshot> readSnapshot(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Fail(Error::FromErrno(errno, "open", path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", path));
    auto content = ReadAll(fd.get(), path);
    if (!content) return Fail(std::move(content.error()));
    return Snapshot{std::move(*content), FileIdentity{st.st_dev, st.st_ino}};
}

// True when path no longer names the followed file (unlinked, or replaced).
bool pathLeftFile(const std::string& path, const FileIdentity& followed) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return FileIdentity{st.st_dev, st.st_ino} != followed;
}

void handOn(const WatchOptions& options, std::string_view chunk) {
    if (options.onContent)
        options.onContent(chunk);
    else
        processContent(chunk);
    LogDebug("监听到新增内容：" + std::string(chunk));
}

// The cycle's event task. It ends when the notifier is closed, or once it has raised
// the done signal: the cycle is over then, and what follows belongs to the next one.
void eventTask(FileNotifier& notifier, const std::string& path, std::string& last,
               const FileIdentity& followed, bool handOnExisting, const WatchOptions& options,
               DoneSignal& done) {
    if (handOnExisting && !last.empty()) handOn(options, last);
    for (;;) {
        auto next = notifier.Next();
        if (std::holds_alternative<NotifierClosed>(next)) return;
        if (auto* err = std::get_if<Error>(&next)) {
            LogError("文件监听失败, 错误：" + err->message);
            done.Raise();
            return;
        }
        for (const auto& ev : std::get<std::vector<FileEvent>>(next)) {
            if (ev.ops & kOpWrite) {
                auto now = ReadWholeFile(path);
                if (!now) {
                    LogError("读取文件失败, 错误：" + now.error().message);
                    continue;
                }
                // Text past the last content when the file still starts with it; the whole
                // file when it was truncated or rewritten in place (copy-and-truncate
                // rotation), so that what was written since is not lost.
                std::string_view chunk;
                if (std::string_view(*now).starts_with(last))
                    chunk = std::string_view(*now).substr(last.size());
                else
                    chunk = *now;
                handOn(options, chunk);
                last = std::move(*now);
            } else if ((ev.ops & (kOpRemove | kOpRename)) ||
                       ((ev.ops & kOpChmod) && pathLeftFile(path, followed))) {
                // Removed, moved away, or unlinked while a writer still holds it open:
                // the next cycle follows whatever the path names then.
                LogInfo("监听文件被删除");
                done.Raise();
                return;
            }
        }
    }
}

}  // namespace

std::optional<FileIdentity> addWatch(const std::string& path, const WatchOptions& options) {
    auto notifier = FileNotifier::Create();
    if (!notifier) {
        LogError("初始化监听失败, 错误：" + notifier.error().message);
        return std::nullopt;
    }
    DoneSignal done;
    const std::stop_callback onStop(options.stop, [&done] { done.Raise(); });
    auto snapshot = readSnapshot(path);
    if (!snapshot) {
        LogError("读取文件失败, 错误：" + snapshot.error().message);
        return std::nullopt;
    }
    if (options.afterRead) options.afterRead();
    std::string last = std::move(snapshot->content);
    const FileIdentity followed = snapshot->identity;
    const bool handOnExisting = options.previous && *options.previous != followed;

    // The watch is in place before the event task reads the notifier's list: events
    // that come first wait in the notifier's queue.
    const Status added = notifier->Add(path);
    // The event task's lines carry the monitor's tag.
    std::thread events([&, tag = LogTag::Current()] {
        const LogTag monitor(tag);
        eventTask(*notifier, path, last, followed, handOnExisting, options, done);
    });
    if (!added) {
        // Without a watch no event would ever end the cycle; end it now and let the
        // monitor loop try again after its back-off.
        LogError("文件监听失败-2, 错误：" + added.error().message);
        done.Raise();
    } else if (options.onWatching) {
        options.onWatching();
    }
    done.Wait();
    notifier->Close();
    events.join();
    return followed;
}

}  // namespace dlp
