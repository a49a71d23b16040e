#include "Interface/Repositories/DevicesFilter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {
namespace {

constexpr std::string_view kEscapedSpace = "\\040";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

Result<std::string> readAll(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Fail(Error::FromErrno(errno, "open", path));
    std::string text;
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Error::FromErrno(errno, "read", path));
        }
        if (n == 0) return text;
        text.append(buf, static_cast<size_t>(n));
    }
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool channelAllows(int channel, std::string_view device) {
    bool usb = device.starts_with(kUsbDevicePrefix);
    bool disc = device.starts_with(kDiscDevicePrefix);
    switch (channel) {
        case kChannelAnyMedium: return usb || disc;
        case kChannelUsb: return usb;
        case kChannelDisc: return disc;
        default: return false;
    }
}

}  // namespace

std::vector<std::string> normalizePaths(std::vector<std::string> paths) {
    for (auto& p : paths) {
        for (size_t at = p.find(kEscapedSpace); at != std::string::npos; at = p.find(kEscapedSpace, at + 1))
            p.replace(at, kEscapedSpace.size(), " ");
    }
    return paths;
}

Result<std::vector<std::string>> DevicesFilter(int channel, std::string_view mountsPath,
                                               const DeviceCheck& deviceCheck) {
    LogDebug("开始查询USB设备列表" + std::to_string(channel));
    auto text = readAll(std::string(mountsPath));
    if (!text) {
        LogDebug("获取失败列表失败：/proc/mounts");
        return Fail(text.error());
    }

    std::vector<std::string> found;
    std::string_view rest = *text;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);

        auto f = fields(line);
        if (f.size() < 4) continue;
        std::string device(f[0]);
        auto usb = deviceCheck(device);
        if (!usb) LogDebug("检查设备节点错误：" + usb.error().message);
        if (usb && *usb && channelAllows(channel, device) &&
            f[3].find(kReadWriteOption) != std::string_view::npos)
            found.emplace_back(f[1]);
    }
    if (found.empty()) return found;
    return normalizePaths(std::move(found));
}

}  // namespace dlp
