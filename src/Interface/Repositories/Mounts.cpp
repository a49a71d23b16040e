#include "Interface/Repositories/Mounts.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/LineReader.hpp"
#include "common/TextFields.hpp"

namespace dlp {
namespace {

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// The byte after the prefix must be a slash, so "/media/usb" holds "/media/usb/a" but not
// "/media/usb2".
bool contains(std::string_view mountPoint, std::string_view dest) {
    if (!dest.starts_with(mountPoint)) return false;
    return dest.size() == mountPoint.size() || dest[mountPoint.size()] == '/';
}

Error emptyMountError(const std::string& dest) {
    return Error(dest + " 获取挂载点失败");
}

}  // namespace

// The first three fields are taken as device, mount point and type. "/dev/sdb1 /media/u vfat rw 0
// 0" gives the options "rw 0 0".
std::optional<Mount> parseMountLine(std::string_view line) {
    auto f = SplitFields(line);
    if (f.size() < 3) return std::nullopt;
    Mount m{std::string(f[0]), std::string(f[1]), std::string(f[2]), {}};
    for (size_t i = 3; i < f.size(); ++i) {
        if (i > 3) m.Options.push_back(' ');
        m.Options.append(f[i]);
    }
    return m;
}

std::string decodeMountPoint(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound on i + 3 keeps all three digit reads inside the string; a shorter tail is
        // copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && isOctal(s[i + 1]) && isOctal(s[i + 2]) &&
            isOctal(s[i + 3])) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. "\400" would be 256, which fits no
            // byte, so its backslash and digits are kept literally.
            int code = (s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0');
            if (code <= 0xFF) {
                out.push_back(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

Result<std::vector<Mount>> parseLinuxMountInfo(std::string_view path) {
    std::string p(path);
    UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Fail(Error::FromErrno(errno, "open", p));
    LineReader lines(fd.get(), p);
    std::vector<Mount> mounts;
    for (;;) {
        auto line = lines.Next();
        // A read error drops the mounts gathered so far, so a partial table is never searched; an
        // empty optional inside a good result marks the end of the file.
        if (!line) return Fail(line.error());
        if (!*line) break;
        if (auto m = parseMountLine(**line)) mounts.push_back(std::move(*m));
    }
    return mounts;
}

std::optional<MountInfo> findContainingMount(const std::vector<Mount>& mounts,
                                             std::string_view dest) {
    std::optional<MountInfo> best;
    for (const auto& m : mounts) {
        // A destination held by the root file system alone therefore gets no mount, which
        // checkingCondition later reports as an error.
        if (m.MountPoint == "/") continue;
        std::string point = decodeMountPoint(m.MountPoint);
        if (!contains(point, dest)) continue;
        // Mount points are compared decoded, because dest is a plain path and escapes would
        // distort both the match and the length.
        if (!best || point.size() > best->mountPoint.size())
            best = MountInfo{std::move(point), m.Device, m.Type};
    }
    return best;
}

Result<MountInfo> checkingCondition(const std::string& dest, int channel,
                                    const std::string& mountPoint, const std::string& device,
                                    const std::string& type, const DeviceCheck& deviceCheck) {
    if (mountPoint.empty() || device.empty() || type.empty()) return Fail(emptyMountError(dest));

    // This runs before the channel is looked at, so a disc drive must pass the device check as
    // well.
    auto usb = deviceCheck(device);
    if (!usb) {
        LogDebug("检查设备节点错误：" + usb.error().message);
        return Fail(usb.error());
    }
    if (!*usb) return Fail("挂载点不是USB存储设备");

    MountInfo info{mountPoint, device, type};
    if (channel == kChannelUsb) {
        if (device.starts_with(kUsbDevicePrefix)) {
            LogDebug("匹配U盘成功：");
            return info;
        }
        LogDebug("外发通道不是U盘：挂载点 " + mountPoint);
        return Fail("外发目录与外发通道不匹配");
    }
    if (channel == kChannelDisc) {
        if (device.starts_with(kDiscDevicePrefix) && type == kDiscFsType) {
            LogDebug("符合外发条件光盘udf");
            return info;
        }
        LogDebug("外发通道不是光盘：挂载点 " + mountPoint);
        return Fail("设备挂载类型无法识别");
    }
    LogDebug("指定外发通道不存在");
    return Fail("指定外发通道不存在");
}

Result<DestMount> GetAndCheckMountDir(const std::string& dest, int channel,
                                      std::string_view mountsPath, const DeviceCheck& deviceCheck) {
    LogDebug("开始读取mount信息:" + dest);

    // With a null buffer realpath allocates the result itself, hence the free deleter. Resolving
    // first matters because the mount search only compares text and would be misled by links or
    // "..".
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(dest.c_str(), nullptr), &std::free);
    if (!real) return Fail(Error::FromErrno(errno, "realpath", dest));
    std::string realDest(real.get());

    auto mounts = parseLinuxMountInfo(mountsPath);
    if (!mounts) {
        LogDebug("读取挂载信息失败：");
        return Fail(mounts.error());
    }
    // No match becomes three empty strings, which checkingCondition turns into the mount point
    // error.
    MountInfo found = findContainingMount(*mounts, realDest).value_or(MountInfo{});
    LogDebug("挂载信息结果" + dest + found.mountPoint + found.device + found.type);

    auto checked =
        checkingCondition(dest, channel, found.mountPoint, found.device, found.type, deviceCheck);
    if (!checked) return Fail(checked.error());
    return DestMount{std::move(*checked), std::move(realDest)};
}

// st_rdev is the device the node stands for; st_dev would name the file system the node itself is
// stored on.
Result<dev_t> BlockDeviceNumber(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", device));
    if (!S_ISBLK(st.st_mode)) return Fail(device + ": not a block device");
    return st.st_rdev;
}

Result<UniqueFd> openDestOnMount(const std::string& dest, const std::string& realDest,
                                 const std::string& device, const DeviceNumber& deviceNumber) {
    UniqueFd dir(::open(realDest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return Fail(Error::FromErrno(errno, "open", realDest));
    struct stat dirSt {};
    // Taken from the open handle rather than the path, so the directory compared is the very one
    // returned, even if the path is changed meanwhile.
    if (::fstat(dir.get(), &dirSt) != 0) return Fail(Error::FromErrno(errno, "stat", realDest));
    auto number = deviceNumber(device);
    if (!number) {
        LogDebug("设备号获取失败：" + number.error().message);
        return Fail(emptyMountError(dest));
    }
    if (dirSt.st_dev != *number) {
        LogDebug("目标目录不在设备" + device + "上");
        return Fail(emptyMountError(dest));
    }
    return dir;
}

}  // namespace dlp
