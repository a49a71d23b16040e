#pragma once
// A deflate member of a ZIP file inflated with ISA-L, read from the file by position,
// with its CRC-32 and size checked at the end; about three times zlib's speed.
// Whatever ISA-L cannot give exactly as libarchive would (bad data, a stream that
// ends early or late, a CRC or size mismatch) is given by libarchive's reader of the
// same member instead, from the byte where ISA-L stopped delivering, so the error is
// libarchive's own. The last kHoldBack bytes inflated are only delivered once the
// member is known good: libarchive delivers nothing of the block (up to 256 KiB) in
// which it finds damage, and ISA-L should not deliver past that point either.
#include <cstdint>
#include <memory>

#include "common/ByteSource.hpp"
#include "doctotext/compressextractor/ZipDirectory.hpp"

namespace dlp::doctotext::compress {

class ZipDeflateSource final : public ByteSource {
  public:
    static constexpr size_t kHoldBack = size_t{512} << 10;

    // Whether the library has ISA-L; without it every member comes from the fallback.
    static bool Available();

    ZipDeflateSource();
    ~ZipDeflateSource() override;
    ZipDeflateSource(const ZipDeflateSource&) = delete;
    ZipDeflateSource& operator=(const ZipDeflateSource&) = delete;

    // Starts on a member: its central entry (method 8), where its data starts in fd,
    // and libarchive's data of the same member, not read yet; fd and fallback outlive
    // the member's reading. Buffers are kept from one member to the next.
    void Start(int fd, const ZipEntry& entry, uint64_t dataOffset, ByteSource& fallback);

    Result<size_t> Read(char* dst, size_t n) override;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace dlp::doctotext::compress
