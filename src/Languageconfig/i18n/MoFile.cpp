/*
 * Reads a compiled message catalogue into memory and cuts it into pairs of id and translation.
 * LoadMO fetches the bytes and ParseMO does the rest: it settles the byte order from the magic
 * number, checks the header, then walks two parallel tables in which the same index describes an
 * id and its translation. A bad header is an error, while damage further in only costs entries.
 */
#include "Languageconfig/i18n/MoFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/FileIO.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {
namespace {

Result<std::string> readWholeFile(const std::string& path) {
    // Non-blocking open and a regular file only: a FIFO or a device at the path must
    // not hold the reader (and the monitor task with it) or feed it without end.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return Fail(Error::FromErrno(errno, "open", path));
    // Zeroed so that st_mode is defined even if fstat fails; the error is then EINVAL, not EISDIR.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return Fail(Error(
            "read " + path + ": " + (err == EISDIR ? ErrnoText(err) : "not a regular file"), err));
    }
    return ReadAll(fd.get(), path);
}

// Holds a view, so the data must outlive the reader.
class Reader {
  public:
    Reader(std::string_view data, bool bigEndian) : data_(data), big_(bigEndian) {}
    // The 32-bit number at off; the caller has checked that off + 4 <= size.
    uint32_t U32(uint64_t off) const {
        auto b = [&](uint64_t i) {
            // Through unsigned char first: where char is signed, a byte such as 0xde would
            // otherwise widen to 0xffffffde and overwrite the higher bytes.
            return static_cast<uint32_t>(static_cast<unsigned char>(data_[off + i]));
        };
        return big_ ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3))
                    : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
    }

  private:
    std::string_view data_;
    bool big_;
};

}  // namespace

Result<std::vector<MoEntry>> ParseMO(std::string_view data, const std::string& path) {
    const uint64_t size = data.size();
    if (size < kMoHeaderSize) return Fail(path + " 文件过小，不是有效的 .mo 文件");
    // Read as little-endian before the order is known; a big-endian file then shows the swapped
    // constant.
    uint32_t magic = Reader(data, false).U32(0);
    if (magic != kMoMagicLittle && magic != kMoMagicBig) return Fail(path + " 不是有效的 .mo 文件");
    Reader r(data, magic == kMoMagicBig);

    uint32_t n = r.U32(8);
    // Held in 64 bits, as are the lengths and offsets below, so that sums of 32-bit values from
    // the file cannot wrap past the bounds checks.
    uint64_t origTable = r.U32(12);
    uint64_t transTable = r.U32(16);
    if (n == 0 || n > kMoMaxEntries) return Fail("无效的条目数: " + std::to_string(n));
    if (origTable == 0 || origTable >= size || transTable == 0 || transTable >= size)
        return Fail("offset 越界: orig=" + std::to_string(origTable) +
                    " trans=" + std::to_string(transTable));

    std::vector<MoEntry> entries;
    uint64_t budget = kMoMaxCopyFactor * size;
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t od = origTable + 8 * i;
        uint64_t td = transTable + 8 * i;
        // Descriptors take 8 bytes, length then offset. Later ones lie further out, so once one
        // does not fit, none after it can.
        if (od + 8 > size || td + 8 > size) break;
        uint64_t oLen = r.U32(od), oOff = r.U32(od + 4);
        uint64_t tLen = r.U32(td), tOff = r.U32(td + 4);
        // Only this entry is bad; the next descriptor may still be good.
        if (oOff + oLen > size || tOff + tLen > size) continue;
        // A file of 1000 bytes may yield at most 16000 bytes of strings; the entry that would
        // exceed this ends the reading, and those before it are kept.
        if (oLen + tLen > budget) break;
        budget -= oLen + tLen;
        entries.push_back(
            {std::string(data.substr(oOff, oLen)), std::string(data.substr(tOff, tLen))});
    }
    return entries;
}

Result<std::vector<MoEntry>> LoadMO(const std::string& path) {
    auto data = readWholeFile(path);
    if (!data) return Fail(Error::Wrap("读取文件失败: ", std::move(data.error())));
    return ParseMO(*data, path);
}

}  // namespace dlp
