#pragma once
// Whether a block device is removable media for this service: udev reports it on the
// USB bus or as an optical drive.
#include <functional>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp {

// Found through PATH unless the name contains a "/".
inline constexpr std::string_view kUdevadm = "udevadm";

// Runs `udevadm info --query=property --name=<device>` (an argument list, no shell,
// within the child deadline) and answers true on a line beginning "ID_BUS=usb" or
// "ID_TYPE=cd". Errors: the pipe or the start of the program, a line over 64 KiB, an
// unsuccessful end ("exit status N", as RunChild tells it).
Result<bool> isUSBDevice(const std::string& device, std::string_view program = kUdevadm);

// The device check as the transfer checks and the device list call it (injectable in tests).
using DeviceCheck = std::function<Result<bool>(const std::string& device)>;
inline Result<bool> DefaultDeviceCheck(const std::string& device) {
    return isUSBDevice(device);
}

}  // namespace dlp
