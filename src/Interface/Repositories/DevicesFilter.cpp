#include "Interface/Repositories/DevicesFilter.hpp"

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Repositories/Mounts.hpp"
#include "common/FileIO.hpp"
#include "common/TextFields.hpp"

namespace dlp {
namespace {

constexpr std::string_view kEscapedSpace = "\\040";

bool channelAllows(int channel, std::string_view device) {
    bool usb = device.starts_with(kUsbDevicePrefix);
    bool disc = device.starts_with(kDiscDevicePrefix);
    switch (channel) {
        case kChannelAnyMedium:
            return usb || disc;
        case kChannelUsb:
            return usb;
        case kChannelDisc:
            return disc;
        default:
            return false;
    }
}

}  // namespace

std::vector<std::string> normalizePaths(std::vector<std::string> paths) {
    for (auto& p : paths) {
        // The search resumes after the inserted space: "/media/My\040Disk" becomes "/media/My
        // Disk".
        for (size_t at = p.find(kEscapedSpace); at != std::string::npos;
             at = p.find(kEscapedSpace, at + 1))
            p.replace(at, kEscapedSpace.size(), " ");
    }
    return paths;
}

Result<std::vector<std::string>> DevicesFilter(int channel, std::string_view mountsPath,
                                               const DeviceCheck& deviceCheck) {
    LogDebug("开始查询USB设备列表" + std::to_string(channel));
    auto text = ReadWholeFile(std::string(mountsPath));
    if (!text) {
        LogDebug("获取失败列表失败：/proc/mounts");
        return Fail(text.error());
    }

    std::vector<std::string> found;
    std::string_view rest = *text;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // A last line without a newline is still handled; rest then becomes empty and ends the
        // loop.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);

        auto f = SplitFields(line);
        // The options at index 3 are read below, so shorter lines are skipped.
        if (f.size() < 4) continue;
        std::string device(f[0]);
        auto usb = deviceCheck(device);
        // A failed check drops this one mount and the scan goes on.
        if (!usb) LogDebug("检查设备节点错误：" + usb.error().message);
        if (usb && *usb && channelAllows(channel, device) &&
            f[3].find(kReadWriteOption) != std::string_view::npos)
            found.emplace_back(f[1]);
    }
    if (found.empty()) return found;
    return normalizePaths(std::move(found));
}

}  // namespace dlp
