// The burn switch, the burn keyword strategy and the sensitive check before burning.
#include "Interface/Controllers/StrategyDetail.hpp"
#include "Interface/Controllers/TransferControl.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "Interface/Repositories/BurnConfig.hpp"
#include "Interface/Repositories/FileConfig.hpp"
#include "Interface/Repositories/SensitiveCheck.hpp"
#include "Interface/Repositories/SwitchStatus.hpp"

namespace dlp {

// A refused status comes back as the ordinary reply value "-1", not as a D-Bus error. An error
// reply arises only when SetBurnStatus itself fails.
Reply<std::string> TransferControl::SetBurnSwitch(int32_t status) const {
    const LogTag tag = BeginCall("设置刻录管控开关状态：" + std::to_string(status));
    if (auto msg = Validator(SwitchConfigParameter{status})) {
        LogError("参数校验失败：" + *msg);
        return "-1";
    }
    return AnswerChange(SetBurnStatus(status), "刻录管控设置开关状态失败：", status);
}

Reply<int32_t> TransferControl::GetBurnSwitch() const {
    const LogTag tag = BeginCall("查询刻录管控开关状态");
    return AnswerValue(GetBurnSwitchStatus());
}

Reply<std::string> TransferControl::BurnStrategy(const std::string& keywordsId,
                                                 const std::string& keywordsName,
                                                 const std::vector<std::string>& keywords) const {
    const LogTag tag = BeginCall("下发刻录管控规则名单：");
    BurnStrategyParameter p{{keywordsId, keywordsName, keywords}};
    Validator(p);
    return AnswerStored(WriteToJSONFile(p, kBurnStrategyFile));
}

// Reads the same kBurnStrategyFile that BurnStrategy writes, so the path and the record type have
// to change in both methods together.
Reply<BurnStrategyParameter> TransferControl::BurnStrategyDetail() const {
    const LogTag tag = BeginCall("开始查询敏感规则");
    return ReadStrategyDetail<BurnStrategyParameter>(kBurnStrategyFile);
}

// The steps run from cheap to costly: parameters, switch, caller identity, then the files. Each
// step can end the call, so no file is opened until the caller is known.
Reply<int32_t> TransferControl::SensitiveInformationCheck(
    const std::string& orderNo, const std::vector<std::string>& filePathGroup,
    const std::string& sender) const {
    const LogTag tag = BeginCall("刻录管控规则名单检查：");
    if (auto msg = Validator(SensitiveInformationParamer{orderNo, filePathGroup})) {
        LogError("参数校验失败：" + *msg);
        return 0;
    }
    // This calls the control method, not GetBurnSwitchStatus, so its own BeginCall makes a second
    // request id for the lines it logs. Its error is already plain text, which is why there is no
    // .message here.
    auto burn = GetBurnSwitch();
    if (!burn) {
        LogError("获取刻录管控开关状态失败: " + burn.error());
        return ErrorReply(burn.error());
    }
    // Only the value 1 counts as on. With 0 or 2 stored, the answer is 0 without a bus lookup or a
    // file read.
    if (*burn != 1) {
        LogInfo("刻录管控未开启");
        return 0;
    }
    // A failed lookup ends the call, because going on without an identity would leave nobody to
    // read the files as. An empty sender is not a failure: it yields the default identity, uid 0.
    auto caller = CallerIdentityOf(sender);
    if (!caller) {
        LogError("获取调用者身份失败: " + caller.error().message);
        return ErrorReply(caller.error().message);
    }
    auto result = GetSensitiveInformationCheck(orderNo, filePathGroup, *caller);
    if (!result) {
        // CallerText is applied to the log line only; the reply carries the message unchanged.
        LogError(CallerText(result.error().message));
        return ErrorReply(result.error().message);
    }
    LogInfo("待刻录文件敏感字检查结果：" + std::to_string(*result));
    return *result;
}

}  // namespace dlp
