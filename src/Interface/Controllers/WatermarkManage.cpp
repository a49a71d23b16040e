// The watermark switch and the watermark strategy.
#include "Interface/Controllers/StrategyDetail.hpp"
#include "Interface/Controllers/TransferControl.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Repositories/FileConfig.hpp"
#include "Interface/Repositories/SwitchStatus.hpp"
#include "common/ConsoleLine.hpp"

namespace dlp {

Reply<int32_t> TransferControl::GetWatermarkSwitch() const {
    const LogTag tag = BeginCall("查询水印管控开关状态");
    return AnswerValue(GetWatermarkSwitchStatus());
}

// As with the print and burn switches, a refused status is answered with the value "-1", so a
// client has to check the text as well as the absence of an error.
Reply<std::string> TransferControl::SetWatermarkSwitch(int32_t status) const {
    const LogTag tag = BeginCall("设置水印管控开关状态：" + std::to_string(status));
    if (auto msg = Validator(SwitchConfigParameter{status})) {
        LogError("参数校验失败：" + *msg);
        return "-1";
    }
    return AnswerChange(SetWatermarkStatus(status), "水印管控设置开关状态失败：", status);
}

// The stored record is what WatermarkStrategyDetail returns later; both use
// kWatermarkStrategyFile.
Reply<std::string> TransferControl::WatermarkStrategy(const std::string& watermarkId,
                                                      const std::string& watermarkText) const {
    const LogTag tag = BeginCall("下发打印管控水印文件：");
    WatermarkStrategyParameter p{watermarkId, watermarkText};
    Validator(p);
    // Printed from the record after Validator has run, and to standard output rather than to the
    // log files, so the line carries no request id.
    WriteStdoutLine("参数检查结果： {" + p.WatermarkId + " " + p.WatermarkText + "}");
    return AnswerStored(WriteToJSONFile(p, kWatermarkStrategyFile));
}

Reply<WatermarkStrategyParameter> TransferControl::WatermarkStrategyDetail() const {
    const LogTag tag = BeginCall("开始查询敏感规则");
    return ReadStrategyDetail<WatermarkStrategyParameter>(kWatermarkStrategyFile);
}

}  // namespace dlp
