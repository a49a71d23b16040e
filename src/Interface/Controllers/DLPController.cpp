// The USB check switch, approved transfers, the device list and screen recording.
#include "Interface/Controllers/TransferControl.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "Interface/Repositories/DevicesFilter.hpp"
#include "Interface/Repositories/SwitchStatus.hpp"
#include "Interface/Repositories/TransferRepository.hpp"
#include "common/JsonWriter.hpp"

namespace dlp {

// The outcome rests on StrategyCheck alone: its failure text becomes the error reply, and
// otherwise the caller gets "success".
Reply<std::string> TransferControl::ConfigPolicy(const std::string& orderNo,
                                                 const std::string& filePath,
                                                 const std::string& fileHash,
                                                 const std::string& dest,
                                                 int32_t transferChanel) const {
    const LogTag tag = BeginCall("策略配置：filePath-" + CallerText(filePath) + "fileHash-" +
                                 CallerText(fileHash) + "dest-" + CallerText(dest) +
                                 "transferChanel-" + std::to_string(transferChanel));
    // This record exists for Validator only. StrategyCheck below is given the original arguments,
    // so a change made to p would not reach it.
    ConfigPolicyParameter p{orderNo, filePath, fileHash, dest, transferChanel};
    // A refused channel is only logged here; the transfer checks refuse it themselves.
    if (auto msg = Validator(p)) LogError("参数校验失败：" + CallerText(*msg));
    if (auto r = StrategyCheck(orderNo, filePath, fileHash, dest, transferChanel); !r) {
        LogError("文件外传失败：" + CallerText(r.error().message));
        return ErrorReply(r.error().message);
    }
    LogInfo("文件:" + CallerText(filePath) + " 外传至：" + CallerText(dest));
    return "success";
}

Reply<int32_t> TransferControl::GetConfig() const {
    const LogTag tag = BeginCall("查询开关状态");
    return AnswerValue(GetSwitch());
}

// An empty list is a successful reply, not an error; only a failure of DevicesFilter gives an
// error reply.
Reply<std::vector<std::string>> TransferControl::GetDevicesList(int32_t transferChanel) const {
    const LogTag tag = BeginCall("开始查询设备列表");
    auto list = DevicesFilter(transferChanel);
    if (!list) {
        LogError("查询失败列表失败：" + list.error().message);
        return ErrorReply(list.error().message);
    }
    // The JSON text is built for the debug line alone, and the reply is the vector itself. Devices
    // a and b are logged as ["a","b"], while an empty list is logged as null, not [].
    JsonWriter json;
    if (list->empty()) {
        json.Null();
    } else {
        json.BeginArray();
        for (const auto& device : *list) json.String(device);
        json.EndArray();
    }
    LogDebug("查询设备列表成功: " + json.str());
    return *list;
}

// Unlike SetBurnSwitch and SetPrinterSwitch, which answer "-1", a refused status is an error reply
// here, with the validator's text as the reason. Clients see the difference, so keep it when
// sharing code between the setters.
Reply<std::string> TransferControl::SetConfig(int32_t status) const {
    const LogTag tag = BeginCall("设置开关状态：" + std::to_string(status));
    if (auto msg = Validator(SwitchConfigParameter{status})) {
        LogError("参数校验失败：" + *msg);
        return ErrorReply(*msg);
    }
    return AnswerChange(UpdateStatus(status), "设置状态失败：", status);
}

// Ends through AnswerStored, not AnswerChange, so success writes no info line and a failure is
// logged without a prefix.
Reply<std::string> TransferControl::SetScreenRecordingSwitch(int32_t screenRecordingSwitch) const {
    const LogTag tag = BeginCall("录屏功能设置：");
    return AnswerStored(ScreenRecordingStatus(screenRecordingSwitch));
}

}  // namespace dlp
