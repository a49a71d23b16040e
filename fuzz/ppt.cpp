// PowerPoint reader over arbitrary bytes: the whole reader over the bytes as a
// compound file, and the streamed walk over them as a record stream, which must
// give the text of the walk over the same bytes held whole (through a window of
// a size the first byte picks, down to a record header).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "doc-parse/PptReader.hpp"
#include "ole2/SeekableMemorySource.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    (void)dlp::docparse::extractPptText(bytes);
    if (size == 0) return 0;
    const std::span<const uint8_t> stream = bytes.subspan(1);
    std::string held;
    dlp::docparse::parsePptContent(stream, 1, held);
    dlp::ole2::SeekableMemorySource source(stream);
    std::string streamed;
    if (!dlp::docparse::parsePptStream(source, stream.size(), streamed, 8 + data[0]) ||
        streamed != held)
        std::abort();
    return 0;
}
