#include "Interface/Repositories/TransferRepository.hpp"

#include <memory>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "Interface/Repositories/CheckFile.hpp"
#include "common/FileIO.hpp"
#include "common/JsonWriter.hpp"
#include "common/ReadLease.hpp"
#include "common/WorkerPool.hpp"

namespace dlp {

std::string TransferArgsJson(const std::string& orderNo, const std::string& filePath,
                             const std::string& fileHash, const std::string& dest, int channel) {
    JsonWriter j;
    j.BeginObject()
        .Key("OrderNo")
        .String(orderNo)
        .Key("FilePath")
        .String(filePath)
        .Key("FileHash")
        .String(fileHash)
        .Key("Dest")
        .String(dest)
        .Key("TransferChanel")
        .Int(channel)
        .EndObject();
    return j.Take();
}

namespace {

// The service's copy workers, made on the first transfer.
WorkerPool& CopyWorkers() {
    static WorkerPool pool(kCopyWorkers, kCopyQueue);
    return pool;
}

}  // namespace

Status StrategyCheck(const std::string& orderNo, const std::string& filePath,
                     const std::string& fileHash, const std::string& dest, int channel,
                     const TransferEnv& env) {
    LogDebug("执行文件外发：" + TransferArgsJson(orderNo, filePath, fileHash, dest, channel));

    if (auto st = CheckExist(filePath, dest); !st) {
        LogDebug("CheckExist 错误：" + CallerText(st.error().message));
        return st;
    }

    auto checked = GetAndCheckMountDir(dest, channel, env.mountsPath, env.deviceCheck);
    Result<UniqueFd> dir =
        checked ? openDestOnMount(dest, checked->realDest, checked->mount.device, env.deviceNumber)
                : Fail(checked.error());
    if (!dir) {
        LogDebug("CheckDest 错误：" + CallerText(dir.error().message));
        return Fail(dir.error());
    }

    // The source is opened once: the hash is taken from this descriptor, and the copy
    // reads the same one, so the bytes approved are the bytes copied. A read lease
    // taken before the hash and still held after it lets the copy rely on it instead
    // of hashing again; without one (the file open for writing, a file system without
    // leases) the copy hashes what it writes.
    auto source = OpenRegularFile(filePath);
    ReadLease lease;
    if (source)
        if (auto taken = ReadLease::Take(source->get())) lease = std::move(*taken);
    Status hashed =
        source ? CheckFileHash(source->get(), filePath, fileHash) : Status(Fail(source.error()));
    if (!source) LogDebug("打开文件失败：" + CallerText(source.error().message));
    if (!hashed) {
        LogDebug("CheckFileHash 错误：" + CallerText(hashed.error().message));
        return hashed;
    }
    // Broken during the hash: a writer waits for it; the copy will hash.
    if (!lease.Holds()) lease.Release();

    // The copy runs on the service's copy workers; the task owns the source, its lease
    // and the destination handle.
    auto approved = std::make_shared<ApprovedSource>(
        ApprovedSource{std::move(*source), filePath, fileHash, std::move(lease)});
    auto destDir = std::make_shared<UniqueFd>(std::move(*dir));
    const bool queued = CopyWorkers().TrySubmit([orderNo, approved, dest, channel, destDir,
                                                 callback = env.callback, tag = LogTag::Current()] {
        const LogTag request(tag);  // the copy's lines carry the request's id
        goTrans(orderNo, *approved, dest, channel, std::move(*destDir), callback);
    });
    if (!queued) {
        LogDebug("传输任务排队失败：" + std::string(kCopyQueueFullText));
        return Fail(std::string(kCopyQueueFullText));
    }
    return {};
}

}  // namespace dlp
