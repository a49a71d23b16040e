/*
 * Hashes a descriptor block by block: Sha256Of reads a block, counts it, feeds it to
 * Sha256::Update, passes it to the sink, and returns Hex at end of file. The first failure ends
 * the loop, so no digest of partial content comes back. The byte counter is shared by concurrent
 * calls.
 */
#include "common/FileHash.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/ThreadBuffer.hpp"

namespace dlp {
namespace {

std::atomic<uint64_t> hashedBytes{0};

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The high nibble goes first, so byte 0xAF becomes "af".
std::string ToHex(const unsigned char* d, unsigned n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(2 * n, '0');
    for (unsigned i = 0; i < n; ++i) {
        out[2 * i] = kDigits[d[i] >> 4];
        out[2 * i + 1] = kDigits[d[i] & 0xF];
    }
    return out;
}

}  // namespace

struct Sha256::Ctx {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md{EVP_MD_CTX_new()};
    // Must stay declared after md, which it initialises. A constructor cannot return a Status, so
    // Update and Hex report a failure kept here.
    bool ok = md && EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {}
Sha256::~Sha256() = default;

Status Sha256::Update(const void* data, size_t n) {
    if (!ctx_->ok) return Fail("sha256: cannot initialise the digest");
    if (EVP_DigestUpdate(ctx_->md.get(), data, n) != 1) return Fail("sha256: digest update failed");
    return {};
}

// Finalises the context without restarting it, so call it once, after the last Update.
Result<std::string> Sha256::Hex() {
    if (!ctx_->ok) return Fail("sha256: cannot initialise the digest");
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx_->md.get(), md, &len) != 1)
        return Fail("sha256: digest final failed");
    return ToHex(md, len);
}

Result<std::string> Sha256Of(int fd, std::string_view name, const HashedBlockSink& onBlock) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 digest;
    const std::span<char> buf = ThreadBuffer();
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Error::FromErrno(errno, "read", name));
        }
        // An empty file ends here at once, giving the digest of zero bytes.
        if (n == 0) return digest.Hex();
        // Advanced before the sink runs: a first block of 4096 bytes is reported with end 4096.
        at += n;
        hashedBytes.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        if (auto st = digest.Update(buf.data(), static_cast<size_t>(n)); !st)
            return Fail(st.error());
        if (onBlock)
            if (auto st = onBlock(buf.first(static_cast<size_t>(n)), at); !st)
                return Fail(st.error());
    }
}

uint64_t HashedBytesForTests() {
    return hashedBytes.load(std::memory_order_relaxed);
}

}  // namespace dlp
