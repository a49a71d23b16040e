#pragma once
// The format walkers behind the archive extractors: per format a plain walk
// (members read whole, texts joined) and a handler walk (members filtered and
// streamed to the handler), each over a file or a buffer.
#include <optional>
#include <string_view>

#include "doctotext/compressextractor/ArchiveReader.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

// What a walker is given: a file (name is its path) or a buffer.
struct WalkInput {
    std::string_view name;
    bool isFile = false;
    std::string_view buffer;  // buffer walks only
    int64_t size = 0;

    static WalkInput File(std::string_view path, int64_t size) { return {path, true, {}, size}; }
    static WalkInput Buffer(std::string_view name, std::string_view buffer, int64_t size) {
        return {name, false, buffer, size};
    }
    // The buffer cut to the size argument when that is shorter.
    std::string_view Bytes() const {
        return size >= 0 && static_cast<uint64_t>(size) < buffer.size()
                   ? buffer.substr(0, static_cast<size_t>(size))
                   : buffer;
    }
};

struct Handler {
    const OnTextDetectHandler& fn;
    void* context;
};

TextResult ZipPlainWalk(const WalkInput& in, int depth);
CallbackResult ZipHandlerWalk(const WalkInput& in, int depth, Handler h);
TextResult TarPlainWalk(const WalkInput& in, int depth);
CallbackResult TarHandlerWalk(const WalkInput& in, int depth, Handler h);
TextResult GzPlainWalk(const WalkInput& in, int depth);
CallbackResult GzHandlerWalk(const WalkInput& in, int depth, Handler h);
TextResult SevenZipPlainWalk(const WalkInput& in, int depth);
CallbackResult SevenZipHandlerWalk(const WalkInput& in, int depth, Handler h);
TextResult RarPlainWalk(const WalkInput& in, int depth);
CallbackResult RarHandlerWalk(const WalkInput& in, int depth, Handler h);

// The tar member loop of the handler walk (tar, and tar inside gzip), possibly with
// the first header already read. Returns the first nonzero member status, or 0.
int TarMemberLoop(ArchiveReader& reader, std::optional<ArchiveReader::Next> first,
                  std::string_view name, int depth, Handler h);

// Bounds a walker's loop over entries that fail one after another.
inline constexpr int kMaxFailedEntriesInARow = 1000;

// The entry's path as stored in the archive (empty when it has none).
std::string_view EntryPath(archive_entry* e);

}  // namespace dlp::doctotext::compress
