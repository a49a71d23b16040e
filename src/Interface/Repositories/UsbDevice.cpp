/*
 * Asks udev about a device by running its query tool as a child process and scanning the property
 * lines as they arrive. The first matching line settles the answer; only output read to its end
 * without a match goes on to the exit status.
 */
#include "Interface/Repositories/UsbDevice.hpp"

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/ChildProcess.hpp"
#include "common/LineReader.hpp"

namespace dlp {
namespace {

constexpr std::string_view kUsbBusLine = "ID_BUS=usb";
constexpr std::string_view kOpticalLine = "ID_TYPE=cd";

}  // namespace

Result<bool> isUSBDevice(const std::string& device, std::string_view program) {
    LogDebug("开始检查是否是USB外设");
    const std::string cmdText = "udevadminfo--query=property--name=" + device;

    auto run = RunChild({std::string(program), "info", "--query=property", "--name=" + device});
    if (!run) {
        const bool pipes = run.error().stage == ChildStartError::Stage::Pipes;
        LogDebug((pipes ? "udevadm 指令执行失败pre：" : "udevadm 指令执行失败start：") + cmdText +
                 run.error().error.message);
        return Fail(run.error().error);
    }

    LineReader lines(std::move(run->out), "udevadm output");
    for (;;) {
        auto line = lines.Next();
        if (!line) {
            LogDebug("udevadm 获取结果失败 scanner：" + line.error().message);
            return Fail(line.error());
        }
        if (!*line) break;
        // Returns before the exit status is looked at, as a matching property is proof enough.
        if ((*line)->starts_with(kUsbBusLine) || (*line)->starts_with(kOpticalLine)) return true;
    }
    // Without this check, a udevadm that failed and printed nothing would pass for a device that
    // is not USB.
    if (auto ended = run->Check(); !ended) {
        LogDebug("udevadm 获取结果失败 Wait：" + ended.error().message);
        return Fail(ended.error());
    }
    return false;
}

}  // namespace dlp
