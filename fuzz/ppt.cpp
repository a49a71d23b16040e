// PowerPoint reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "doc-parse/PptReader.hpp"

// The result is dropped, so only a crash or a hang counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)dlp::docparse::extractPptText(std::span<const uint8_t>(data, size));
    return 0;
}
