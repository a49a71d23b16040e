#include "Interface/Repositories/TransferFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "Interface/Components/CallDBus.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "Interface/Repositories/CheckFile.hpp"
#include "common/FileHash.hpp"
#include "common/FileIO.hpp"
#include "common/ThreadBuffer.hpp"

namespace dlp {
namespace {

// Starts the writeback of the bytes up to `written` that no earlier call started, once
// a window is complete, and waits for the window before. Only a pace: sync_file_range
// fails on some file systems, and the fsync at the end is what makes the copy durable.
void paceWriteback(int dst, off_t written, off_t& started) {
    if (written - started < kWritebackWindow) return;
    ::sync_file_range(dst, started, written - started, SYNC_FILE_RANGE_WRITE);
    if (started >= kWritebackWindow)
        ::sync_file_range(
            dst, started - kWritebackWindow, kWritebackWindow,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    started = written;
}

std::function<void()>& leasedReadHook() {
    static std::function<void()> hook;
    return hook;
}

// Writes the whole block, short writes continued, interrupted calls repeated.
Status writeBlock(int dst, std::span<const char> block, const std::string& dstName) {
    size_t done = 0;
    while (done < block.size()) {
        ssize_t w = ::write(dst, block.data() + done, block.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return Fail(Error::FromErrno(errno, "write", dstName));
        }
        if (w == 0) return Fail(Error::FromErrno(EIO, "write", dstName));
        done += static_cast<size_t>(w);
    }
    return {};
}

// Reads the source from offset 0 and writes it to the target, hashing what passes:
// each block is read once and both hashed and written from the same buffer (see
// Sha256Of), so the bytes written are the bytes hashed.
Result<std::string> copyAndHash(int src, int dst, const std::string& srcName,
                                const std::string& dstName) {
    off_t started = 0;
    return Sha256Of(src, srcName, [&](std::span<const char> block, off_t end) -> Status {
        if (auto st = writeBlock(dst, block, dstName); !st) return st;
        paceWriteback(dst, end, started);
        return {};
    });
}

// Reads the source from offset 0 and writes it to the target without hashing: a
// block is written only once the lease is seen to hold after its read, which proves
// that nobody could have changed the file before then, so the bytes are the hashed
// ones. True when the whole file was copied so; false when the lease broke first (the
// target then holds a part, to be written again).
Result<bool> copyUnderLease(const ApprovedSource& source, int dst, const std::string& dstName) {
    const int src = source.fd.get();
    ::posix_fadvise(src, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::span<char> buf = ThreadBuffer();
    off_t at = 0, started = 0;
    for (;;) {
        const ssize_t n = ::pread(src, buf.data(), buf.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Error::FromErrno(errno, "read", source.path));
        }
        if (at == 0 && leasedReadHook()) leasedReadHook()();
        if (!source.lease.Holds()) return false;
        if (n == 0) return true;
        if (auto st = writeBlock(dst, buf.first(static_cast<size_t>(n)), dstName); !st)
            return Fail(st.error());
        at += n;
        paceWriteback(dst, at, started);
    }
}

// The copy proper, on an open target: bytes, digest, then the medium. mismatch tells
// that the bytes copied are not the approved ones; hashed that the copy hashed them.
Status fillTarget(const ApprovedSource& source, UniqueFd dst, const std::string& target,
                  bool& mismatch, bool& hashed) {
    if (source.lease.Holds()) {
        auto leased = copyUnderLease(source, dst.get(), target);
        source.lease.Release();
        if (!leased) return Fail(leased.error());
        if (!*leased) {
            LogDebug("源文件在复制中被打开写入：重新复制并校验哈希");
            if (::ftruncate(dst.get(), 0) != 0 || ::lseek(dst.get(), 0, SEEK_SET) != 0)
                return Fail(Error::FromErrno(errno, "truncate", target));
        }
        hashed = !*leased;
    } else {
        source.lease.Release();
        hashed = true;
    }
    if (hashed) {
        auto copied = copyAndHash(source.fd.get(), dst.get(), source.path, target);
        if (!copied) return Fail(copied.error());
        if (*copied != source.hash) {
            LogDebug("文件被篡改哈希不一致：" + *copied + " != " + CallerText(source.hash));
            mismatch = true;
            return Fail(std::string(kHashMismatchText));
        }
    }
    if (::fsync(dst.get()) != 0) return Fail(Error::FromErrno(errno, "fsync", target));
    if (::close(dst.release()) != 0) return Fail(Error::FromErrno(errno, "close", target));
    return {};
}

}  // namespace

std::string targetName(const std::string& filePath) {
    auto slash = filePath.rfind('/');
    return slash == std::string::npos ? filePath : filePath.substr(slash + 1);
}

CopyOutcome copyFile(const ApprovedSource& source, const std::string& dest, int destDir) {
    LogDebug("开始传输文件：" + CallerText(source.path) + "目标路径：" + CallerText(dest));
    CopyOutcome out;

    const std::string name = targetName(source.path);
    const std::string target = dest + "/" + name;
    // A symbolic link is not followed; OpenRegularFileAt opens without blocking and
    // without taking a terminal, so a planted FIFO or device node is refused, not
    // waited on.
    auto dst = OpenRegularFileAt(destDir, name, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666,
                                 target, "stat");
    if (!dst) {
        source.lease.Release();
        LogDebug("创建目标文件失败：" + CallerText(target) + "错误：" + dst.error().message);
        out.status = Fail(dst.error());
        return out;
    }

    out.targetTouched = true;
    bool mismatch = false;
    if (auto done = fillTarget(source, std::move(*dst), target, mismatch, out.hashed); !done) {
        LogDebug("复制文件失败：" + CallerText(done.error().message));
        // Bytes other than the approved ones never stay on the medium.
        if (mismatch) {
            if (::unlinkat(destDir, name.c_str(), 0) == 0)
                out.targetTouched = false;
            else
                LogDebug("删除目标文件失败：" +
                         CallerText(Error::FromErrno(errno, "remove", target).message));
        }
        out.status = Fail(done.error());
        return out;
    }
    LogDebug("完成传输");
    return out;
}

void SetLeasedReadHookForTests(std::function<void()> hook) {
    leasedReadHook() = std::move(hook);
}

Status SendCopyResult(const std::string& orderNo, int status, const std::string& message) {
    return DBusCall(std::string(kCopyResultBus), std::string(kCopyResultDest),
                    std::string(kCopyResultPath), std::string(kCopyResultMethod),
                    {orderNo, static_cast<int32_t>(status), message});
}

void goTrans(const std::string& orderNo, const ApprovedSource& source, const std::string& dest, int,
             UniqueFd destDir, const CopyResultCallback& callback) {
    CopyOutcome copy = copyFile(source, dest, destDir.get());
    int status = 1;
    std::string message(kCopySuccessText);
    if (!copy.status) {
        status = 0;
        message = copy.status.error().message;
        LogDebug("TransferFile 错误：" + CallerText(message));
    }

    const std::string target = std::string("开始回调：") + std::string(kCopyResultDest) + " " +
                               std::string(kCopyResultPath) + " " + std::string(kCopyResultMethod);
    for (int attempt = 0; attempt < kCopyResultAttempts; ++attempt) {
        LogDebug(CallerText(target));
        auto sent = callback(orderNo, status, message);
        if (sent) {
            LogDebug("回调成功：");
            return;
        }
        LogDebug("回调失败重试等待中：" + sent.error().message + " 等待时间：" + "0");
    }

    LogDebug("回调失败，开始删除目标文件");
    if (!copy.targetTouched) return;
    const std::string name = targetName(source.path);
    if (::unlinkat(destDir.get(), name.c_str(), 0) != 0) {
        Error e = Error::FromErrno(errno, "remove", dest + "/" + name);
        LogDebug("回调失败,删除文本失败：" + CallerText(e.message));
        return;
    }
    LogDebug("回调失败，目标文件已删除");
}

}  // namespace dlp
