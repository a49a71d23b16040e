#include "Transfer.hpp"

#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "DaemonClient.hpp"
#include "Interface/Repositories/Mounts.hpp"
#include "Interface/Repositories/TransferFile.hpp"
#include "common/ConsoleLine.hpp"
#include "common/FileHash.hpp"
#include "common/FileIO.hpp"
#include "common/JsonWriter.hpp"
#include "common/UniqueFd.hpp"

namespace dlpctl {
namespace {

// A copy that shows no change for this long is given up: the daemon may have died with the
// copy still queued, and nothing else would tell.
constexpr std::chrono::minutes kStallLimit(10);

// For problems with the user's file or folder; adds the program's name, which Failed leaves to its
// callers because DaemonClient's messages are complete lines.
int BadInput(const std::string& text) {
    dlp::WriteStderrLine("dlpctl: " + text);
    return kExitUsage;
}

int Failed(const std::string& text) {
    dlp::WriteStderrLine(text);
    return kExitFailure;
}

// The medium of the destination, from the device its mount comes from, as the daemon
// tells them apart.
dlp::Result<const Medium*> MediumOf(const std::string& realDest) {
    // Needs the resolved path: a symbolic link compared by its own name could match a different
    // mount from the one it leads to.
    auto mounts = dlp::parseLinuxMountInfo();
    if (!mounts) return dlp::Fail(mounts.error());
    auto mount = dlp::findContainingMount(*mounts, realDest);
    if (!mount) return dlp::Fail("no medium is mounted there");
    if (mount->device.starts_with(dlp::kUsbDevicePrefix)) return FindByName(kMedia, "usb");
    if (mount->device.starts_with(dlp::kDiscDevicePrefix)) return FindByName(kMedia, "disc");
    return dlp::Fail("mounted from " + mount->device + ", neither a USB disk nor a disc");
}

// Divides by 1024 until the value is below it or the units run out: 1023 gives "1023 B", 1536
// gives "1.5 KiB". Bytes have no decimals.
std::string Size(off_t bytes) {
    constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double v = static_cast<double>(bytes);
    size_t u = 0;
    while (v >= 1024 && u + 1 < std::size(kUnits)) {
        v /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", v, kUnits[u]);
    return buf;
}

// The progress line, rewritten in place.
void ShowProgress(const std::string& name, off_t done, off_t total) {
    // An empty file counts as 100%, which also avoids dividing by zero. The division drops the
    // fraction, so 2 of 3 bytes show 66%.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    // "\r" goes back to the start of the line and "\x1b[K" clears what is left of a longer earlier
    // one. There is no line end, so the next call overwrites it.
    const std::string line = "\r" + name + ": " + Size(done) + " of " + Size(total) + " (" +
                             std::to_string(percent) + "%)\x1b[K";
    [[maybe_unused]] auto n = ::write(STDOUT_FILENO, line.data(), line.size());
}

// How the copy at the target ended.
struct Ending {
    bool done = false;
    std::string why;  // when not done
};

// Follows the target in its folder until the daemon closes it or it goes away. The
// folder was watched before the copy was asked for, so no event is missed.
Ending Follow(int watch, const std::string& target, const std::string& name, off_t total,
              bool progress) {
    // Looks the path up anew each time; gives nothing when the target is missing or is not a
    // regular file.
    auto sizeNow = [&]() -> std::optional<off_t> {
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return st.st_size;
    };
    // Room for 16 events with names of the greatest length. One read can return several events,
    // and it fails if the buffer cannot hold the next one; the alignment lets the bytes be read as
    // inotify_event.
    alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        pollfd p{watch, POLLIN, 0};
        // The timeout is in milliseconds: 10 minutes give 600000. Each pass starts a new wait, so
        // a slow copy may take far longer in total as long as events keep coming.
        const int ready =
            ::poll(&p, 1, static_cast<int>(kStallLimit / std::chrono::milliseconds(1)));
        // A signal only interrupts the wait, so it must not be taken for a stall.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0)
            return {false, "no change at " + target + " for " +
                               std::to_string(kStallLimit.count()) + " minutes"};
        const ssize_t n = ::read(watch, buf, sizeof buf);
        if (n <= 0) continue;
        bool changed = false;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            // Events vary in length: e->len counts the name with its padding. Moving on before the
            // tests lets the continue below go straight to the next event.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // Tested before the name, since these events are about the folder itself and would be
            // skipped as nameless. IN_UNMOUNT and IN_IGNORED arrive without being asked for in the
            // watch mask.
            if (e->mask & (IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                return {false, "the destination folder went away"};
            // The watch covers the whole folder, so events of other files are passed over.
            if (e->len == 0 || name != e->name) continue;
            if (e->mask & (IN_DELETE | IN_MOVED_FROM)) return {false, target + " was removed"};
            if (e->mask & IN_CLOSE_WRITE) {
                // The daemon closes the target once, after the last byte and the sync,
                // or when its copy fails.
                const auto size = sizeNow();
                // The close alone does not tell success from failure; the size does. With 1 MiB
                // written of 2 MiB the result is "the copy stopped at 1.0 MiB of 2.0 MiB".
                if (size && *size == total) return {true, ""};
                return {false,
                        "the copy stopped at " + Size(size.value_or(0)) + " of " + Size(total)};
            }
            changed = true;
        }
        // Once per read, not per event: a burst of writes costs one stat and one redraw.
        if (changed && progress)
            if (auto size = sizeNow()) ShowProgress(name, *size, total);
    }
}

}  // namespace

int Transfer(const CommandLine& cl) {
    // The daemon resolves a relative path from its own working directory.
    std::error_code ec;
    const std::string file = std::filesystem::absolute(cl.file, ec).string();
    auto source = dlp::OpenRegularFile(file);
    if (!source) return BadInput(source.error().message);
    struct stat st {};
    if (::fstat(source->get(), &st) != 0) return BadInput(file + ": " + dlp::ErrnoText(errno));
    auto sha256 = dlp::Sha256Of(source->get(), file);
    if (!sha256) return BadInput(sha256.error().message);

    std::unique_ptr<char, decltype(&std::free)> real(::realpath(cl.dest.c_str(), nullptr),
                                                     &std::free);
    if (!real) return BadInput(cl.dest + ": " + dlp::ErrnoText(errno));
    const std::string dest = real.get();
    if (!std::filesystem::is_directory(dest, ec)) return BadInput(cl.dest + ": not a folder");
    const Medium* medium = cl.medium;
    if (!medium) {
        auto found = MediumOf(dest);
        if (!found)
            return BadInput(cl.dest + ": " + found.error().message +
                            "; name the medium with --channel usb|disc");
        medium = *found;
    }
    const std::string name = dlp::targetName(file);
    const std::string target = dest + "/" + name;
    const std::string order = !cl.order.empty() ? cl.order
                                                : "dlpctl-" + std::to_string(::time(nullptr)) +
                                                      "-" + std::to_string(::getpid());

    dlp::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
    if (!watch || ::inotify_add_watch(watch.get(), dest.c_str(),
                                      IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                          IN_DELETE_SELF | IN_MOVE_SELF) < 0)
        return Failed("dlpctl: cannot follow " + dest + ": " + dlp::ErrnoText(errno));

    auto daemon = DaemonClient::Connect(cl.busAddress);
    if (!daemon) return Failed(daemon.error().message);
    if (auto asked = daemon->Transfer(order, file, *sha256, dest, medium->channel); !asked)
        return Failed(asked.error().message);

    const bool progress = !cl.json && ::isatty(STDOUT_FILENO) == 1;
    if (progress) {
        struct stat now {};
        ShowProgress(name, ::stat(target.c_str(), &now) == 0 ? now.st_size : 0, st.st_size);
    }
    const Ending end = Follow(watch.get(), target, name, st.st_size, progress);
    if (progress) {
        // The progress line gives way to the final one.
        [[maybe_unused]] auto n = ::write(STDOUT_FILENO, "\r\x1b[K", 4);
    }
    if (!end.done) return Failed("dlpctl: transfer " + order + ": " + end.why);

    if (cl.json) {
        dlp::JsonWriter out;
        out.BeginObject()
            .Key("order")
            .String(order)
            .Key("file")
            .String(file)
            .Key("target")
            .String(target)
            .Key("channel")
            .String(medium->name)
            .Key("sha256")
            .String(*sha256)
            .Key("bytes")
            .Int(st.st_size)
            .EndObject();
        dlp::WriteStdoutLine(out.str());
    } else {
        dlp::WriteStdoutLine("copied " + file + " to " + target + " (" + std::string(medium->name) +
                             ", " + std::to_string(st.st_size) + " bytes, order " + order + ")");
    }
    return kExitOk;
}

}  // namespace dlpctl
