// The ZIP central directory and local header reader, and ISA-L's inflating of each
// deflate member it finds, on arbitrary bytes held in a memory file. A member is read
// up to a bound so that a small input cannot make one run slow.
#include "doctotext/compressextractor/ZipDirectory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ByteSource.hpp"
#include "common/UniqueFd.hpp"
#include "doctotext/compressextractor/ZipDeflateSource.hpp"

namespace {
constexpr size_t kMaxMemberRead = 4 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dlp::doctotext::compress;
    dlp::UniqueFd fd(::memfd_create("fuzz-zip", MFD_CLOEXEC));
    if (!fd || ::write(fd.get(), data, size) != static_cast<ssize_t>(size)) return 0;
    auto entries = ReadZipDirectory(fd.get());
    if (!entries) return 0;
    static ZipDeflateSource source;
    static std::vector<char> buf(65536);
    for (const ZipEntry& e : *entries) {
        auto local = ReadZipLocalHeader(fd.get(), e.localOffset);
        if (!local || e.method != 8) continue;
        dlp::MemorySource fallback("");
        source.Start(fd.get(), e, local->dataOffset, fallback);
        for (size_t total = 0; total < kMaxMemberRead;) {
            auto got = source.Read(buf.data(), buf.size());
            if (!got || *got == 0) break;
            total += *got;
        }
    }
    return 0;
}
