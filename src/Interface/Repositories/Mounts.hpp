#pragma once
// Where a transfer destination lies: the kernel's mount table, the mount that holds the
// destination, and whether that mount is a medium of the requested channel.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Interface/Repositories/UsbDevice.hpp"
#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {

inline constexpr std::string_view kProcMounts = "/proc/mounts";
inline constexpr int kChannelUsb = 1;
inline constexpr int kChannelDisc = 2;
inline constexpr std::string_view kUsbDevicePrefix = "/dev/sd";
inline constexpr std::string_view kDiscDevicePrefix = "/dev/sr";
inline constexpr std::string_view kDiscFsType = "udf";

// One line of the mount table; MountPoint as written there (octal escapes kept).
struct Mount {
    std::string Device;
    std::string MountPoint;
    std::string Type;
    std::string Options;  // the remaining fields joined with single spaces
};

// The mount chosen for a destination.
struct MountInfo {
    std::string mountPoint;  // decoded
    std::string device;
    std::string type;
};

// A mount table line split at white space; nullopt for fewer than three fields.
std::optional<Mount> parseMountLine(std::string_view line);

// Each backslash followed by three octal digits read as the byte of that code.
std::string decodeMountPoint(std::string_view escaped);

// Reads the mount table line by line (lines up to 64 KiB).
Result<std::vector<Mount>> parseLinuxMountInfo(std::string_view path = kProcMounts);

// The mount whose decoded mount point is dest or a "/"-bounded prefix of it, "/" never
// counting; the longest wins and the first in table order on equal length.
std::optional<MountInfo> findContainingMount(const std::vector<Mount>& mounts,
                                             std::string_view dest);

// The channel rules on the mount found for dest (dest only names it in messages).
Result<MountInfo> checkingCondition(const std::string& dest, int channel,
                                    const std::string& mountPoint, const std::string& device,
                                    const std::string& type,
                                    const DeviceCheck& deviceCheck = DefaultDeviceCheck);

// The checked mount of a destination and the destination's real path.
struct DestMount {
    MountInfo mount;
    std::string realDest;  // dest resolved once: no "..", no symbolic link left
};

// Resolves dest to its real path, finds the mount that holds it and applies the channel
// rules. Messages name dest as given.
Result<DestMount> GetAndCheckMountDir(const std::string& dest, int channel,
                                      std::string_view mountsPath = kProcMounts,
                                      const DeviceCheck& deviceCheck = DefaultDeviceCheck);

// The device number of a block device node ("/dev/sdb1"): its st_rdev. Anything
// else (a missing node, a name that is no block device) fails.
using DeviceNumber = std::function<Result<dev_t>(const std::string& device)>;
Result<dev_t> BlockDeviceNumber(const std::string& device);

// Opens the resolved destination directory and verifies that it lies on the checked
// medium itself: its file system's device number must be the device node's, so that
// a file system stacked on the medium's mount point, or one that merely names itself
// after the device, is refused ("获取挂载点失败"), and later writes through the
// handle cannot land anywhere else. dest names the destination in the error.
Result<UniqueFd> openDestOnMount(const std::string& dest, const std::string& realDest,
                                 const std::string& device,
                                 const DeviceNumber& deviceNumber = BlockDeviceNumber);

}  // namespace dlp
