#include "Interface/Repositories/TransferFile.hpp"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "Interface/Components/CallDBus.hpp"
#include "Interface/Logger/GlobalLogger.hpp"

namespace dlp {
namespace {

constexpr size_t kKernelCopyChunk = 64 * 1024 * 1024;
constexpr size_t kCopyBufferSize = 1024 * 1024;

// Errors of copy_file_range / sendfile that mean "not for these files": fall back.
bool unsupported(int err) {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
           err == ETXTBSY;
}

enum class Kernel { Done, Unsupported, Failed };

// Copies through the kernel from the current offsets until the end of the source.
Kernel kernelCopy(int src, int dst, bool useSendfile, int& err) {
    bool any = false;
    for (;;) {
        ssize_t n = useSendfile ? ::sendfile(dst, src, nullptr, kKernelCopyChunk)
                                : ::copy_file_range(src, nullptr, dst, nullptr, kKernelCopyChunk, 0);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n == 0) return Kernel::Done;
        if (errno == EINTR) continue;
        err = errno;
        if (!any && unsupported(err)) return Kernel::Unsupported;
        return Kernel::Failed;
    }
}

// The plain loop: short writes continued, interrupted calls repeated.
Status readWriteCopy(int src, int dst, const std::string& srcName, const std::string& dstName) {
    std::unique_ptr<char[]> buf(new char[kCopyBufferSize]);
    for (;;) {
        ssize_t n = ::read(src, buf.get(), kCopyBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Error::FromErrno(errno, "read", srcName));
        }
        if (n == 0) return {};
        size_t done = 0;
        while (done < static_cast<size_t>(n)) {
            ssize_t w = ::write(dst, buf.get() + done, static_cast<size_t>(n) - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                return Fail(Error::FromErrno(errno, "write", dstName));
            }
            if (w == 0) return Fail(Error::FromErrno(EIO, "write", dstName));
            done += static_cast<size_t>(w);
        }
    }
}

Status copyData(int src, int dst, const std::string& srcName, const std::string& dstName) {
    int err = 0;
    for (bool useSendfile : {false, true}) {
        switch (kernelCopy(src, dst, useSendfile, err)) {
            case Kernel::Done: return {};
            case Kernel::Failed: return Fail(Error::FromErrno(err, "write", dstName));
            case Kernel::Unsupported: break;
        }
    }
    return readWriteCopy(src, dst, srcName, dstName);
}

}  // namespace

std::string targetName(const std::string& filePath) {
    auto slash = filePath.rfind('/');
    return slash == std::string::npos ? filePath : filePath.substr(slash + 1);
}

CopyOutcome copyFile(const std::string& filePath, const std::string& dest, int destDir) {
    LogDebug("开始传输文件：" + filePath + "目标路径：" + dest);
    CopyOutcome out;

    UniqueFd src(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!src) {
        Error e = Error::FromErrno(errno, "open", filePath);
        LogDebug("打开源文件失败：" + filePath + "错误：" + e.message);
        out.status = Fail(std::move(e));
        return out;
    }

    const std::string name = targetName(filePath);
    const std::string target = dest + "/" + name;
    // O_NONBLOCK and O_NOCTTY keep a planted FIFO or device node from blocking or
    // becoming our terminal before it is refused below.
    UniqueFd dst(::openat(destDir, name.c_str(),
                          O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY |
                              O_NONBLOCK,
                          0666));
    struct stat st {};
    Error openErr;
    if (!dst)
        openErr = Error::FromErrno(errno, "open", target);
    else if (::fstat(dst.get(), &st) != 0)
        openErr = Error::FromErrno(errno, "stat", target);
    else if (!S_ISREG(st.st_mode))
        openErr = Error("open " + target + ": not a regular file");
    if (!openErr.message.empty()) {
        LogDebug("创建目标文件失败：" + target + "错误：" + openErr.message);
        out.status = Fail(std::move(openErr));
        return out;
    }
    out.targetTouched = true;
    ::fcntl(dst.get(), F_SETFL, ::fcntl(dst.get(), F_GETFL) & ~O_NONBLOCK);

    auto copied = copyData(src.get(), dst.get(), filePath, target);
    if (!copied) {
        LogDebug("复制文件失败：" + copied.error().message);
        out.status = Fail(copied.error());
        return out;
    }
    LogDebug("完成传输");
    return out;
}

Status SendCopyResult(const std::string& orderNo, int status, const std::string& message) {
    return DBusCall(std::string(kCopyResultBus), std::string(kCopyResultDest),
                    std::string(kCopyResultPath), std::string(kCopyResultMethod),
                    {orderNo, static_cast<int32_t>(status), message});
}

void goTrans(const std::string& orderNo, const std::string& filePath, const std::string&,
             const std::string& dest, int, UniqueFd destDir, const CopyResultCallback& callback) {
    CopyOutcome copy = copyFile(filePath, dest, destDir.get());
    int status = 1;
    std::string message(kCopySuccessText);
    if (!copy.status) {
        status = 0;
        message = copy.status.error().message;
        LogDebug("TransferFile 错误：" + message);
    }

    const std::string target =
        std::string("开始回调：") + std::string(kCopyResultDest) + " " + std::string(kCopyResultPath) +
        " " + std::string(kCopyResultMethod);
    for (int attempt = 0; attempt < kCopyResultAttempts; ++attempt) {
        LogDebug(target);
        auto sent = callback(orderNo, status, message);
        if (sent) {
            LogDebug("回调成功：");
            return;
        }
        LogDebug("回调失败重试等待中：" + sent.error().message + " 等待时间：" + "0");
    }

    LogDebug("回调失败，开始删除目标文件");
    if (!copy.targetTouched) return;
    const std::string name = targetName(filePath);
    if (::unlinkat(destDir.get(), name.c_str(), 0) != 0) {
        Error e = Error::FromErrno(errno, "remove", dest + "/" + name);
        LogDebug("回调失败,删除文本失败：" + e.message);
        return;
    }
    LogDebug("回调失败，目标文件已删除");
}

}  // namespace dlp
