// The frames of the extraction workers: the daemon decodes what a worker says as
// hostile input. Whatever the bytes, a decode fails cleanly or gives a frame within
// its bounds that encodes back to the same bytes.
#include "isolation/WorkerProtocol.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dlp::isolation;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto v = DecodeVerdict(bytes)) {
        if (v->unread.size() > dlp::doctotext::Extraction::kMaxUnreadParts ||
            v->contentStart.size() > kContentStartBytes || Encode(*v) != bytes)
            std::abort();
    }
    if (auto c = DecodeCheck(bytes)) {
        if (Encode(*c) != bytes) std::abort();
    }
    if (auto r = DecodeReady(bytes)) {
        if (Encode(*r) != bytes) std::abort();
    }
    (void)DecodeCancel(bytes);
    return 0;
}
