#include "Interface/Repositories/TransferRepository.hpp"

#include <thread>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Repositories/CheckFile.hpp"
#include "common/JsonWriter.hpp"

namespace dlp {

std::string TransferArgsJson(const std::string& orderNo, const std::string& filePath,
                             const std::string& fileHash, const std::string& dest, int channel) {
    JsonWriter j;
    j.BeginObject()
        .Key("OrderNo").String(orderNo)
        .Key("FilePath").String(filePath)
        .Key("FileHash").String(fileHash)
        .Key("Dest").String(dest)
        .Key("TransferChanel").Int(channel)
        .EndObject();
    return j.Take();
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

    // The source is opened once: the hash is taken from this descriptor, and the copy
    // reads the same one, so the bytes approved are the bytes copied.
    auto source = OpenTransferSource(filePath);
    Status hashed = source ? CheckFileHash(source->get(), filePath, fileHash)
                           : Status(Fail(source.error()));
    if (!source) LogDebug("打开文件失败：" + source.error().message);
    if (!hashed) {
        LogDebug("CheckFileHash 错误：" + hashed.error().message);
        return hashed;
    }

    std::thread(goTrans, orderNo, ApprovedSource{std::move(*source), filePath, fileHash}, dest,
                channel, std::move(*dir), env.callback)
        .detach();
    return {};
}

}  // namespace dlp
