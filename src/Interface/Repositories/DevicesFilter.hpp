#pragma once
// Back-end of GetDevicesList: the writable removable media of a channel.
#include <string>
#include <string_view>
#include <vector>

#include "Interface/Repositories/Mounts.hpp"
#include "Interface/Repositories/UsbDevice.hpp"
#include "common/Error.hpp"

namespace dlp {

// Channel 0: "/dev/sd" and "/dev/sr" devices; 1: "/dev/sd"; 2: "/dev/sr"; any other: none.
inline constexpr int kChannelAnyMedium = 0;
inline constexpr std::string_view kReadWriteOption = "rw";

// Every "\040" replaced by one space; no other escape is decoded.
std::vector<std::string> normalizePaths(std::vector<std::string> paths);

// Mount points, in table order, of the mounts whose device passes the device check and the
// channel rule and whose options (field 4) contain "rw". Only an unreadable mount table fails.
Result<std::vector<std::string>> DevicesFilter(int channel,
                                               std::string_view mountsPath = kProcMounts,
                                               const DeviceCheck& deviceCheck = DefaultDeviceCheck);

}  // namespace dlp
