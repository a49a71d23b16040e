// The print switch, the print keyword strategy and print confirmations.
#include "Interface/Controllers/StrategyDetail.hpp"
#include "Interface/Controllers/TransferControl.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "Interface/Repositories/FileConfig.hpp"
#include "Interface/Repositories/PrinterConfig.hpp"
#include "Interface/Repositories/SwitchStatus.hpp"

namespace dlp {

Reply<int32_t> TransferControl::GetPrinterSwitch() const {
    const LogTag tag = BeginCall("查询打印管控开关状态");
    return AnswerValue(GetPrinterSwitchStatus());
}

// Answers a refused status with the plain value "-1", as SetBurnSwitch does, so a client has to
// look at the reply text as well as at the error.
Reply<std::string> TransferControl::SetPrinterSwitch(int32_t status) const {
    const LogTag tag = BeginCall("设置打印管控开关状态：" + std::to_string(status));
    if (auto msg = Validator(PrinterSwitchParameter{status})) {
        LogError("参数校验失败：" + *msg);
        return "-1";
    }
    return AnswerChange(SetPrinterStatus(status), "打印管控设置开关状态失败：", status);
}

Reply<std::string> TransferControl::PrinterStrategy(
    const std::string& keywordsId, const std::string& keywordsName,
    const std::vector<std::string>& keywords) const {
    const LogTag tag = BeginCall("下发打印管控规则名单：");
    PrinterStrategyParameter p{{keywordsId, keywordsName, keywords}};
    Validator(p);
    return AnswerStored(WriteToJSONFile(p, kPrintStrategyFile));
}

// Reads back the file PrinterStrategy writes. A read failure, such as no readable record there,
// becomes the error reply and not an empty record.
Reply<PrinterStrategyParameter> TransferControl::PrinterStrategyDetail() const {
    const LogTag tag = BeginCall("开始查询敏感规则");
    return ReadStrategyDetail<PrinterStrategyParameter>(kPrintStrategyFile);
}

// Passes the user's decision on a print job to PrinterConfirmPipe and answers only after that call
// returns, so "success" means it reported no error.
Reply<std::string> TransferControl::PrinterConfirm(int32_t auditType,
                                                   const std::string& printId) const {
    const LogTag tag = BeginCall("小助手打印回调");
    // The record takes printId first and auditType second, the reverse of this method's own
    // parameters and of PrinterConfirmPipe. Keep each order as it stands when adding a field.
    PrinterConfirmParameter p{printId, auditType};
    Validator(p);
    LogInfo("小助手打印回调：" + printId);
    if (auto r = PrinterConfirmPipe(auditType, printId); !r) {
        LogError("打印管控 取消/继续 打印失败：" + CallerText(r.error().message));
        return ErrorReply(r.error().message);
    }
    return "success";
}

}  // namespace dlp
