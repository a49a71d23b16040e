#include "Interface/Repositories/TransferRepository.hpp"

#include <thread>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Repositories/CheckFile.hpp"
#include "common/JsonString.hpp"

namespace dlp {

std::string TransferArgsJson(const std::string& orderNo, const std::string& filePath,
                             const std::string& fileHash, const std::string& dest, int channel) {
    std::string j = "{\"OrderNo\":";
    AppendJsonString(j, orderNo);
    j += ",\"FilePath\":";
    AppendJsonString(j, filePath);
    j += ",\"FileHash\":";
    AppendJsonString(j, fileHash);
    j += ",\"Dest\":";
    AppendJsonString(j, dest);
    j += ",\"TransferChanel\":" + std::to_string(channel) + "}";
    return j;
}

Status StrategyCheck(const std::string& orderNo, const std::string& filePath,
                     const std::string& fileHash, const std::string& dest, int channel,
                     const TransferEnv& env) {
    LogDebug("执行文件外发：" + TransferArgsJson(orderNo, filePath, fileHash, dest, channel));

    if (auto st = CheckExist(filePath, dest); !st) {
        LogDebug("CheckExist 错误：" + st.error().message);
        return st;
    }

    auto checked = GetAndCheckMountDir(dest, channel, env.mountsPath, env.deviceCheck);
    Result<UniqueFd> dir = checked ? openDestOnMount(dest, checked->realDest, checked->mount.mountPoint)
                                   : Fail(checked.error());
    if (!dir) {
        LogDebug("CheckDest 错误：" + dir.error().message);
        return Fail(dir.error());
    }

    if (auto st = CheckFileHash(filePath, fileHash); !st) {
        LogDebug("CheckFileHash 错误：" + st.error().message);
        return st;
    }

    std::thread(goTrans, orderNo, filePath, fileHash, dest, channel, std::move(*dir),
                env.callback)
        .detach();
    return {};
}

}  // namespace dlp
