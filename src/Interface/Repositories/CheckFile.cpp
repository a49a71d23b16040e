#include "Interface/Repositories/CheckFile.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {
namespace {

constexpr size_t kHashBufferSize = 1024 * 1024;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string toHex(const unsigned char* d, unsigned n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(2 * n, '0');
    for (unsigned i = 0; i < n; ++i) {
        out[2 * i] = kDigits[d[i] >> 4];
        out[2 * i + 1] = kDigits[d[i] & 0xF];
    }
    return out;
}

}  // namespace

Status CheckExist(const std::string& filePath, const std::string& dest) {
    struct stat st {};
    if (::stat(filePath.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", filePath));
    if (::stat(dest.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", dest));
    if (!S_ISDIR(st.st_mode)) return Fail("目标路径不是目录");
    return {};
}

FileDigest Sha256File(const std::string& filePath) {
    FileDigest out;
    UniqueFd fd(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        out.hex = Fail(Error::FromErrno(errno, "open", filePath));
        return out;
    }
    out.opened = true;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        out.hex = Fail("sha256: cannot initialise the digest");
        return out;
    }
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kHashBufferSize]);
    for (;;) {
        ssize_t n = ::read(fd.get(), buf.get(), kHashBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.hex = Fail(Error::FromErrno(errno, "read", filePath));
            return out;
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<size_t>(n)) != 1) {
            out.hex = Fail("sha256: digest update failed");
            return out;
        }
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) {
        out.hex = Fail("sha256: digest final failed");
        return out;
    }
    out.hex = toHex(md, len);
    return out;
}

Status CheckFileHash(const std::string& filePath, const std::string& fileHash) {
    FileDigest digest = Sha256File(filePath);
    if (!digest.hex) {
        const std::string& text = digest.hex.error().message;
        if (!digest.opened)
            LogDebug("打开文件失败：" + text);
        else
            LogDebug("计算哈希失败：" + filePath + fileHash + text);
        return Fail(digest.hex.error());
    }
    if (*digest.hex == fileHash) {
        LogDebug("哈希一致：" + fileHash);
        return {};
    }
    LogDebug("文件被篡改哈希不一致：" + *digest.hex + " != " + fileHash);
    return Fail("文件被篡改，哈希不一致");
}

}  // namespace dlp
