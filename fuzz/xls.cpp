// XLS reader: globals and every sheet's cells.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ole2/SeekableMemorySource.hpp"
#include "xls/WorkBook.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A function-local static is initialised once per process, so standard output goes to
    // /dev/null on the first input and stays there for every later one.
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    auto src =
        std::make_shared<dlp::ole2::SeekableMemorySource>(std::span<const uint8_t>(data, size));
    auto wb = dlp::xls::OpenReader(src, "utf-8");
    if (!wb) return 0;
    (void)(*wb)->ReadAllCells(999999);
    return 0;
}
