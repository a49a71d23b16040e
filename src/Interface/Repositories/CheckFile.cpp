/*
 * Checks the paths of a transfer and compares the SHA-256 of its source with the expected hash. A
 * source is opened as a regular file, read in chunks through an incremental digest and turned into
 * hexadecimal text. Open and read failures travel inside the digest result until the comparison
 * logs them and returns the error. A Sha256 object takes any number of updates and then one final
 * Hex call.
 */
#include "Interface/Repositories/CheckFile.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <span>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "common/ThreadBuffer.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {
namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Each byte gives two digits, high half first: 0xAF becomes "af". Leading zeros stay, so 32 bytes
// give 64 digits.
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
    // This call overwrites st, so the directory test below judges dest; filePath itself may be of
    // any type.
    if (::stat(dest.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", dest));
    if (!S_ISDIR(st.st_mode)) return Fail("目标路径不是目录");
    return {};
}

struct Sha256::Ctx {
    // Declared before ok, whose initialiser uses it. A failed allocation or initialisation leaves
    // ok false, which Update and Hex report, as the constructor has no Status to return.
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md{EVP_MD_CTX_new()};
    bool ok = md && EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {}
Sha256::~Sha256() = default;

Status Sha256::Update(const void* data, size_t n) {
    if (!ctx_->ok) return Fail("sha256: cannot initialise the digest");
    if (EVP_DigestUpdate(ctx_->md.get(), data, n) != 1) return Fail("sha256: digest update failed");
    return {};
}

// Finalising ends the digest, so call this once, after the last Update.
Result<std::string> Sha256::Hex() {
    if (!ctx_->ok) return Fail("sha256: cannot initialise the digest");
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx_->md.get(), md, &len) != 1)
        return Fail("sha256: digest final failed");
    return toHex(md, len);
}

Result<UniqueFd> OpenTransferSource(const std::string& filePath) {
    // O_NONBLOCK lets the open of a FIFO return so that the type check can reject it; the flag is
    // cleared before the descriptor is handed out. O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    UniqueFd fd(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return Fail(Error::FromErrno(errno, "open", filePath));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "open", filePath));
    if (!S_ISREG(st.st_mode)) return Fail("open " + filePath + ": not a regular file");
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Result<std::string> Sha256Of(int fd, const std::string& name) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 digest;
    const std::span<char> buf = ThreadBuffer();
    // The position is kept here and not in the descriptor, whose own offset stays where it was for
    // a later copy. Short reads just advance it: 100 and then 40 bytes give 140. An empty file
    // ends at once with the digest of no bytes.
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Error::FromErrno(errno, "read", name));
        }
        if (n == 0) break;
        if (auto st = digest.Update(buf.data(), static_cast<size_t>(n)); !st)
            return Fail(st.error());
        at += n;
    }
    return digest.Hex();
}

FileDigest Sha256File(const std::string& filePath) {
    FileDigest out;
    auto fd = OpenTransferSource(filePath);
    if (!fd) {
        out.hex = Fail(fd.error());
        return out;
    }
    // Set before hashing, so that a later read failure is not taken for a failed open.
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
