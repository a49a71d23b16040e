// Fuzz target for the kernel-module line parser: any text gives an event or
// nothing, within the bounds of the input.
#include "Monitor/MonitorDlpTask/ParseLogLine.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ConsoleLine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const dlp::ConsoleCapture quiet;  // parse errors are printed; keep the run readable
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto entry = dlp::parseLogLine(text, 1735689600);  // 2025-01-01
    if (entry) {
        if (entry->UID.size() + entry->File.size() + entry->Current.size() > size) __builtin_trap();
        (void)dlp::FormatEventTime(entry->Time);
    }
    return 0;
}
