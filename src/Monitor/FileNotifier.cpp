/*
 * Polls an inotify descriptor together with an eventfd, so that a blocked Next() can be woken from
 * another thread. Next() turns the kernel's records into FileEvent bits and maps watch descriptors
 * back to the paths given to Add(). Close() writes to the eventfd, which is never read here, so
 * the closed state lasts.
 */
#include "Monitor/FileNotifier.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <cerrno>
#include <cstring>

namespace dlp {
namespace {
// IN_ATTRIB also reports a changed link count, which reveals an unlink while a writer still holds
// the file open; IN_DELETE_SELF comes only after the last reference is gone.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
}

Result<FileNotifier> FileNotifier::Create() {
    UniqueFd in(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!in) return Fail(Error::FromErrno(errno));
    UniqueFd wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake) return Fail(Error::FromErrno(errno));
    return FileNotifier(std::move(in), std::move(wake));
}

Status FileNotifier::Add(const std::string& path) {
    int wd = inotify_add_watch(inotify_.get(), path.c_str(), kWatchMask);
    if (wd < 0) return Fail(Error(path + ": " + ErrnoText(errno), errno));
    watches_.emplace_back(wd, path);
    return {};
}

void FileNotifier::Close() {
    uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

std::variant<std::vector<FileEvent>, Error, NotifierClosed> FileNotifier::Next() {
    for (;;) {
        pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {inotify_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return Error::FromErrno(errno);
        }
        // Checked before the inotify descriptor, so closing wins over events still queued.
        if (fds[0].revents) return NotifierClosed{};
        if (!fds[1].revents) continue;

        alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        ssize_t n = ::read(inotify_.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Error::FromErrno(errno);
        }
        std::vector<FileEvent> events;
        for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event ev;
            std::memcpy(&ev, buf + off, sizeof ev);
            // A record is a header plus ev.len name bytes. Advancing before the checks below lets
            // a skipped record move on too.
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev.len);
            // The kernel has dropped events at this point, so the caller gets an error rather than
            // an incomplete list.
            if (ev.mask & IN_Q_OVERFLOW) return Error("inotify event queue overflowed");
            uint32_t ops = 0;
            if (ev.mask & IN_MODIFY) ops |= kOpWrite;
            if (ev.mask & IN_DELETE_SELF) ops |= kOpRemove;
            if (ev.mask & IN_MOVE_SELF) ops |= kOpRename;
            if (ev.mask & IN_ATTRIB) ops |= kOpChmod;
            if (!ops) continue;  // IN_IGNORED and the like
            std::string name;
            for (const auto& [wd, path] : watches_)
                if (wd == ev.wd) name = path;
            events.push_back({std::move(name), ops});
        }
        if (!events.empty()) return events;
    }
}

}  // namespace dlp
