#include "Interface/Repositories/TransferRepository.hpp"

namespace dlp {

Status StrategyCheck(const std::string&, const std::string&, const std::string&, const std::string&,
                     int) {
    return Fail("功能尚未提供：ConfigPolicy");
}

}  // namespace dlp
