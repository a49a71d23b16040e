#include "Interface/Repositories/DevicesFilter.hpp"

namespace dlp {

Result<std::vector<std::string>> DevicesFilter(int) { return Fail("功能尚未提供：GetDevicesList"); }

}  // namespace dlp
