#include "Interface/Repositories/CheckFile.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "common/FileHash.hpp"
#include "common/FileIO.hpp"

namespace dlp {

Status CheckExist(const std::string& filePath, const std::string& dest) {
    struct stat st {};
    if (::stat(filePath.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", filePath));
    // This call overwrites st, so the directory test below judges dest; filePath itself may be of
    // any type.
    if (::stat(dest.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", dest));
    if (!S_ISDIR(st.st_mode)) return Fail("目标路径不是目录");
    return {};
}

FileDigest Sha256File(const std::string& filePath) {
    FileDigest out;
    auto fd = OpenRegularFile(filePath);
    if (!fd) {
        out.hex = Fail(fd.error());
        return out;
    }
    out.opened = true;
    out.hex = Sha256Of(fd->get(), filePath);
    return out;
}

namespace {

Status CompareDigest(const FileDigest& digest, const std::string& filePath,
                     const std::string& fileHash) {
    if (!digest.hex) {
        const std::string& text = digest.hex.error().message;
        if (!digest.opened)
            LogDebug("打开文件失败：" + text);
        else
            LogDebug("计算哈希失败：" + CallerText(filePath) + CallerText(fileHash) + text);
        return Fail(digest.hex.error());
    }
    if (*digest.hex == fileHash) {
        LogDebug("哈希一致：" + CallerText(fileHash));
        return {};
    }
    LogDebug("文件被篡改哈希不一致：" + *digest.hex + " != " + CallerText(fileHash));
    return Fail(std::string(kHashMismatchText));
}

}  // namespace

Status CheckFileHash(int fd, const std::string& filePath, const std::string& fileHash) {
    return CompareDigest({true, Sha256Of(fd, filePath)}, filePath, fileHash);
}

Status CheckFileHash(const std::string& filePath, const std::string& fileHash) {
    return CompareDigest(Sha256File(filePath), filePath, fileHash);
}

}  // namespace dlp
