// Compound-file reader: header, tables, directory, and every stream read and
// positioned.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ole2/Ole.hpp"
#include "ole2/SeekableMemorySource.hpp"

// Opens the input as a compound file, lists its directory and exercises each stream that opens: a
// sequential read, then one absolute and one relative seek, each followed by a short read. A
// failed open or listing simply ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dlp::ole2;
    auto src = std::make_shared<SeekableMemorySource>(std::span<const uint8_t>(data, size));
    auto ole = Open(src);
    if (!ole) return 0;
    auto files = (*ole)->ListDir();
    if (!files) return 0;
    // Points into the files list, so that list must outlive the loop below. It stays null when no
    // entry has the name, and the last match wins when several do.
    const File* root = nullptr;
    for (const auto& f : *files)
        if (f.Name() == "Root Entry") root = &f;
    std::vector<uint8_t> buf(4096);
    for (const auto& f : *files) {
        auto s = (*ole)->OpenFile(f, root);
        if (!s) continue;
        // At most 64 reads of up to 4096 bytes, 262144 in all, so a stream that never reports its
        // end cannot hold up the run.
        for (int i = 0; i < 64; ++i)
            if ((*s)->Read(buf).state != IoState::Ok) break;
        (void)(*s)->Seek(size > 8 ? static_cast<int64_t>(data[size - 1]) * 97 : 3, Whence::Start);
        (*s)->Read(std::span<uint8_t>(buf.data(), 700));
        (void)(*s)->Seek(1000, Whence::Current);
        (*s)->Read(std::span<uint8_t>(buf.data(), 100));
    }
    return 0;
}
