// Word reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "doc-parse/WordReader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer runs once per process: stdout goes to /dev/null on the first input
    // and stays there for later ones.
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    (void)dlp::docparse::ProcessBuffer(std::span<const uint8_t>(data, size));
    return 0;
}
