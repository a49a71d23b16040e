#pragma once
// Back-end of ConfigPolicy: the checks of an approved transfer and the start of its copy.
#include <string>

#include "common/Error.hpp"

namespace dlp {

// Checks file, destination, medium and hash; on success the background copy has started.
Status StrategyCheck(const std::string& orderNo, const std::string& filePath,
                     const std::string& fileHash, const std::string& dest, int channel);

}  // namespace dlp
