#include "doctotext/docextractor/pdf/RegularFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/UniqueFd.hpp"
#include "doctotext/docextractor/FileReading.hpp"

namespace dlp::doctotext::pdf {
namespace {
// Growth step for a file that is longer than it was when it was opened.
constexpr size_t kGrowth = 1 << 20;
}  // namespace

Result<std::string> ReadRegularFile(std::string_view path, size_t maxBytes) {
    maxBytes = std::min(maxBytes, SIZE_MAX - 1);
    const std::string p(path);
    auto opened = OpenRegularFile(path);
    if (!opened) return Fail(opened.error());
    const UniqueFd fd = std::move(*opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", path));
    const auto tooLarge = [&] {
        return Fail(Error("read " + p + ": larger than " + std::to_string(maxBytes) + " bytes"));
    };
    const auto expected = static_cast<size_t>(st.st_size);
    if (expected > maxBytes) return tooLarge();

    // Room for one byte more than expected: the read that finds the end needs it,
    // and a file that has grown shows itself there.
    std::string bytes(expected + 1, '\0');
    size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > maxBytes) return tooLarge();
            bytes.resize(std::min(maxBytes + 1, have + std::max(have / 2, kGrowth)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Error::FromErrno(errno, "read", path));
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

}  // namespace dlp::doctotext::pdf
