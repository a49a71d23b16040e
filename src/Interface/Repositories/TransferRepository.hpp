#pragma once
// Back-end of ConfigPolicy: the checks of an approved transfer and the start of its copy.
#include <string>
#include <string_view>

#include "Interface/Repositories/Mounts.hpp"
#include "Interface/Repositories/TransferFile.hpp"
#include "Interface/Repositories/UsbDevice.hpp"
#include "common/Error.hpp"

namespace dlp {

// What the checks and the copy touch outside the process; tests point these elsewhere.
struct TransferEnv {
    std::string_view mountsPath = kProcMounts;
    DeviceCheck deviceCheck = DefaultDeviceCheck;
    DeviceNumber deviceNumber = BlockDeviceNumber;
    CopyResultCallback callback = SendCopyResult;
};

// Copies that run at once, and those that may wait; a transfer that finds the queue
// full is refused with kCopyQueueFullText.
inline constexpr size_t kCopyWorkers = 4;
inline constexpr size_t kCopyQueue = 64;
inline constexpr std::string_view kCopyQueueFullText =
    "too many transfers in progress; try again later";

// The five arguments as one compact JSON object (the channel as a number).
std::string TransferArgsJson(const std::string& orderNo, const std::string& filePath,
                             const std::string& fileHash, const std::string& dest, int channel);

// Checks file, destination, medium and hash; on success the background copy has started.
// The destination is resolved to its real path once, and the copy writes through a
// directory handle verified here to lie on the checked medium.
Status StrategyCheck(const std::string& orderNo, const std::string& filePath,
                     const std::string& fileHash, const std::string& dest, int channel,
                     const TransferEnv& env = {});

}  // namespace dlp
