#include "Interface/Repositories/UsbDevice.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/LineReader.hpp"
#include "common/UniqueFd.hpp"

extern char** environ;

namespace dlp {
namespace {

constexpr std::string_view kUsbBusLine = "ID_BUS=usb";
constexpr std::string_view kOpticalLine = "ID_TYPE=cd";
constexpr const char* kDevNull = "/dev/null";

// posix_spawn's file actions, owned.
struct FileActions {
    posix_spawn_file_actions_t fa;
    FileActions() { posix_spawn_file_actions_init(&fa); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

// Reads the rest of the output (so the child never blocks on a full pipe) and reaps it.
// Returns the wait status, or -1 when waitpid failed.
int drainAndWait(int fd, pid_t pid) {
    std::array<char, 16 * 1024> sink;
    for (;;) {
        ssize_t n = ::read(fd, sink.data(), sink.size());
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

Error exitError(int status) {
    if (status == -1) return Error("wait: " + ErrnoText(errno), errno);
    if (WIFEXITED(status)) return Error("exit status " + std::to_string(WEXITSTATUS(status)));
    if (WIFSIGNALED(status)) return Error("signal: " + std::string(strsignal(WTERMSIG(status))));
    return Error("exit status unknown");
}

}  // namespace

Result<bool> isUSBDevice(const std::string& device, std::string_view program) {
    LogDebug("开始检查是否是USB外设");
    const std::string cmdText = "udevadminfo--query=property--name=" + device;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        Error e = Error::FromErrno(errno, "pipe", "");
        LogDebug("udevadm 指令执行失败pre：" + cmdText + e.message);
        return Fail(std::move(e));
    }
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);

    FileActions actions;
    posix_spawn_file_actions_addopen(&actions.fa, STDIN_FILENO, kDevNull, O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.fa, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions.fa, STDERR_FILENO, kDevNull, O_WRONLY, 0);

    std::string prog(program), a1 = "info", a2 = "--query=property", a3 = "--name=" + device;
    char* argv[] = {prog.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, prog.c_str(), &actions.fa, nullptr, argv, environ);
    writeEnd.reset();  // our copy of the write end must go, or the read never sees the end
    if (rc != 0) {
        Error e = Error::FromErrno(rc, "exec", prog);
        LogDebug("udevadm 指令执行失败start：" + cmdText + e.message);
        return Fail(std::move(e));
    }

    LineReader lines(readEnd.get(), "udevadm output");
    for (;;) {
        auto line = lines.Next();
        if (!line) {
            LogDebug("udevadm 获取结果失败 scanner：" + line.error().message);
            drainAndWait(readEnd.get(), pid);
            return Fail(line.error());
        }
        if (!*line) break;
        if ((*line)->starts_with(kUsbBusLine) || (*line)->starts_with(kOpticalLine)) {
            drainAndWait(readEnd.get(), pid);
            return true;
        }
    }
    int status = drainAndWait(readEnd.get(), pid);
    if (status != 0) {
        Error e = exitError(status);
        LogDebug("udevadm 获取结果失败 Wait：" + e.message);
        return Fail(std::move(e));
    }
    return false;
}

}  // namespace dlp
