/*
 * Reads and writes the one-digit switch files and brings the kernel's control files in line with
 * the saved states. The getters share ReadFileContent, which turns the first byte into a number
 * and checks it against the allowed values, and the setters share ModifyFileContent. UpdateStatus
 * writes a saved file and then its kernel file, while the reset functions copy a saved state to
 * the kernel where the two differ. The files themselves are the only state, and nothing here locks
 * them between a read and a write. Screen recording stands apart: its value goes to a Python
 * script instead of a file.
 */
#include "Interface/Repositories/SwitchStatus.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Interface/Components/Tools.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "common/ChildProcess.hpp"
#include "common/ConsoleLine.hpp"
#include "common/FileIO.hpp"

namespace dlp {

Result<int64_t> ReadFileContent(const std::string& path, const std::vector<int64_t>& allowed) {
    auto content = ReadWholeFile(path);
    if (!content) {
        LogDebug("ReadFile 读取文件失败：" + path + content.error().message);
        return Fail(content.error());
    }
    if (content->empty()) {
        LogDebug("获取开关状态失败，策略文件为空：" + *content);
        return Fail("获取开关状态失败，策略文件为空");
    }
    // One character from the first byte; a byte above 127 is a character outside ASCII.
    auto first = static_cast<unsigned char>((*content)[0]);
    // A high byte is re-encoded as two bytes of UTF-8: 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 |
    // 0x29 = 0xA9. The number parser thus gets one whole character. For "10" it sees just "1".
    std::string ch = first < 0x80 ? std::string(1, static_cast<char>(first))
                                  : std::string{static_cast<char>(0xC0 | (first >> 6)),
                                                static_cast<char>(0x80 | (first & 0x3F))};
    auto value = StringToInt(ch);
    if (!value) {
        LogDebug("获取状态值失败，原内容：" + *content + "获取内容：" + "0");
        return Fail(value.error());
    }
    if (allowed.empty()) {
        if (*value != 0 && *value != 1) {
            LogDebug("开关状态异常，非状态值0/1：" + std::to_string(*value));
            return Fail("查询开关状态异常");
        }
    } else if (std::find(allowed.begin(), allowed.end(), *value) == allowed.end()) {
        LogDebug("开关状态异常，非有效状态：" + std::to_string(*value));
        return Fail("查询开关状态异常");
    }
    return *value;
}

Status ModifyFileContent(const std::string& path, const std::string& content) {
    // Without O_CREAT a missing file is an error. Truncation happens at open, before the write, so
    // a regular file is left empty if the write then fails, and ReadFileContent reports that as an
    // error.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) {
        Error e = Error::FromErrno(errno, "open", path);
        LogDebug("OpenFile 打开文件失败：" + path + e.message);
        return Fail(std::move(e));
    }
    if (auto w = WriteOnce(fd.get(), content, path); !w) {
        LogDebug("Write 修改文件失败：" + path + w.error().message);
        return w;
    }
    return {};
}

Result<int64_t> GetSwitch(const std::string& kernelFile) {
    return ReadFileContent(kernelFile, {0, 1});
}

// The saved file goes first. If the kernel write then fails, the saved file already holds the new
// state, and a later resetKMStatus on the same pair can still push it.
Status UpdateStatus(int64_t status, const std::string& savedFile, const std::string& kernelFile) {
    std::string v = std::to_string(status);
    LogDebug("尝试修改文件:" + savedFile + " 设置状态：" + v);
    if (auto r = ModifyFileContent(savedFile, v); !r) {
        LogDebug("修改状态失败, 文件:" + savedFile + " 设置状态：" + v);
        return r;
    }
    if (auto r = ModifyFileContent(kernelFile, v); !r) {
        LogDebug("修改状态失败, 文件:" + kernelFile + " 设置状态：" + v);
        return r;
    }
    LogDebug("修改成功，文件:" + savedFile + " 设置状态：" + v);
    return {};
}

Result<int64_t> GetBurnSwitchStatus(const std::string& path) {
    return ReadFileContent(path, {0, 1});
}
// The printer switch has a third state, 2, which the other switches refuse.
Result<int64_t> GetPrinterSwitchStatus(const std::string& path) {
    return ReadFileContent(path, {0, 1, 2});
}
Result<int64_t> GetWatermarkSwitchStatus(const std::string& path) {
    return ReadFileContent(path, {0, 1});
}
// Writes just the file at path, by default the saved state; the burner's kernel file follows when
// resetKMBurnerStatus runs.
Status SetBurnStatus(int64_t status, const std::string& path) {
    return ModifyFileContent(path, std::to_string(status));
}
Status SetPrinterStatus(int64_t status, const std::string& path) {
    return ModifyFileContent(path, std::to_string(status));
}
Status SetWatermarkStatus(int64_t status, const std::string& path) {
    return ModifyFileContent(path, std::to_string(status));
}

Status ScreenRecordingStatus(int64_t value, const std::string& script) {
    WriteStdoutLine("录屏状态是 " + std::to_string(value));
    auto run =
        RunChild({"python3", script, std::to_string(value)}, {.stderrTo = ChildStderr::WithStdout});
    // Merges two failures into one status: the child could not be run, or its Check failed. Past
    // the test below, run is known to hold a value, so reading its output is valid.
    const Status ran = run ? run->Check() : Fail(run.error().error);
    if (!ran) {
        WriteStdoutLine("录屏开启失败");
        LogDebug("录屏开启失败：" + ran.error().message);
        return ran;
    }
    WriteStdoutLine("Python script output:\n" + run->out);
    return {};
}

Status resetKMStatus(const std::string& kernelFile, const std::string& savedFile) {
    constexpr int64_t kUnknown = 999999;  // never equal to a saved state
    auto current = ReadFileContent(kernelFile, {0, 1});
    // An unreadable or invalid kernel file is not fatal: the placeholder differs from both 0 and
    // 1, so the write below is still tried.
    int64_t cur = current ? *current : kUnknown;
    LogDebug("开始重置开关状态");
    auto saved = ReadFileContent(savedFile, {0, 1});
    // Without a valid saved state there is nothing to restore, and the kernel file stays
    // untouched.
    if (!saved) {
        LogError("开关重置失败：" + saved.error().message);
        return Fail(saved.error());
    }
    std::string v = std::to_string(*saved);
    if (*saved == cur) {
        LogDebug("状态一致 无需重置跳过：" + v);
        return {};
    }
    if (auto w = ModifyFileContent(kernelFile, v); !w) {
        LogError("开关重置失败：" + w.error().message);
        return w;
    }
    LogInfo("开关重置：" + v);
    return {};
}

Status resetKMUSBStatus() {
    return resetKMStatus(kUsbKernelFile, kUsbSavedFile);
}
Status resetKMBurnerStatus() {
    return resetKMStatus(kBurnKernelFile, kBurnSavedFile);
}

// Both resets finish before either result is tested, so a USB failure does not keep the burner
// from being reset. If only the burner fails, the text starts "USB error: <nil>, Burner error: ".
Status ResetStatus(const ResetFiles& f) {
    auto usb = resetKMStatus(f.usbKernel, f.usbSaved);
    auto burner = resetKMStatus(f.burnKernel, f.burnSaved);
    if (usb && burner) return {};
    auto text = [](const Status& s) { return s ? std::string("<nil>") : s.error().message; };
    return Fail("USB error: " + text(usb) + ", Burner error: " + text(burner));
}

}  // namespace dlp
