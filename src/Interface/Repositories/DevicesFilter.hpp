#pragma once
// Back-end of GetDevicesList: the writable removable media of a channel.
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp {

Result<std::vector<std::string>> DevicesFilter(int channel);

}  // namespace dlp
