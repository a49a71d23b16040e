/*
 * Forwards extractor calls to the walker of one archive format; nothing is parsed here and no
 * state is kept. A macro writes the same four operations for each class: print the announcement
 * with the format's label and the kind of source, wrap the arguments in a WalkInput, and return
 * what the walker returns. The plain operations call the walker given third, the callback
 * operations the one given fourth, which also gets the handler and its context as one braced
 * value. The MIME type parameter is unnamed and so ignored, while depth passes through unchanged.
 */
#include "doctotext/compressextractor/CompressExtractors.hpp"

#include "doctotext/compressextractor/Walkers.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"

namespace dlp::doctotext::compress {

// The four operations of one extractor: announcement ("zip", "tar", ...), then the
// walker of that operation.
#define DLP_COMPRESS_OPERATIONS(Name, label, Plain, Handler_)                                  \
    TextResult Name::GetTextFromBuffer(std::string_view name, std::string_view buffer,         \
                                       int64_t size, std::string_view, int depth) const {      \
        Announce(label, SourceKind::Buffer);                                                   \
        return Plain(WalkInput::Buffer(name, buffer, size), depth);                            \
    }                                                                                          \
    CallbackResult Name::GetTextFromBufferWithCallback(                                        \
        std::string_view name, std::string_view buffer, int64_t size, std::string_view,        \
        int depth, const OnTextDetectHandler& handler, void* context) const {                  \
        Announce(label, SourceKind::Buffer);                                                   \
        return Handler_(WalkInput::Buffer(name, buffer, size), depth, {handler, context});     \
    }                                                                                          \
    TextResult Name::GetTextFromFile(std::string_view path, int64_t size, std::string_view,    \
                                     int depth) const {                                        \
        Announce(label, SourceKind::File);                                                     \
        return Plain(WalkInput::File(path, size), depth);                                      \
    }                                                                                          \
    CallbackResult Name::GetTextFromFileWithCallback(                                          \
        std::string_view path, int64_t size, std::string_view, int depth,                      \
        const OnTextDetectHandler& handler, void* context) const {                             \
        Announce(label, SourceKind::File);                                                     \
        return Handler_(WalkInput::File(path, size), depth, {handler, context});               \
    }

// Each use defines the four overrides that the header's macro declares for the same class, so a
// class added there needs a use here as well, or linking fails. For example,
// CompressZip::GetTextFromFile announces "zip" with SourceKind::File and returns
// ZipPlainWalk(WalkInput::File(path, size), depth).
DLP_COMPRESS_OPERATIONS(CompressZip, "zip", ZipPlainWalk, ZipHandlerWalk)
DLP_COMPRESS_OPERATIONS(CompressTar, "tar", TarPlainWalk, TarHandlerWalk)
DLP_COMPRESS_OPERATIONS(CompressGz, "gz", GzPlainWalk, GzHandlerWalk)
DLP_COMPRESS_OPERATIONS(Compress7z, "7z", SevenZipPlainWalk, SevenZipHandlerWalk)
DLP_COMPRESS_OPERATIONS(CompressRar, "rar", RarPlainWalk, RarHandlerWalk)

#undef DLP_COMPRESS_OPERATIONS

}  // namespace dlp::doctotext::compress
