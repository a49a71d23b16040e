#include "doctotext/docextractor/ChunkedTextExtractor.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/ChunkLoop.hpp"

namespace dlp::doctotext {

CallbackResult ChunkedTextExtractor::GetTextFromBufferWithCallback(
    std::string_view name, std::string_view buffer, int64_t size, std::string_view mimeType, int,
    const OnTextDetectHandler& handler, void* context) const {
    Announce(Label(), SourceKind::Buffer);
    MemorySource source(buffer);
    return getTextFromText(name, source, size, mimeType, handler, context);
}

CallbackResult ChunkedTextExtractor::GetTextFromFileWithCallback(
    std::string_view path, int64_t size, std::string_view mimeType, int,
    const OnTextDetectHandler& handler, void* context) const {
    Announce(Label(), SourceKind::File);
    auto file = OpenFile::Open(path);
    if (!file) {
        DebugPrint("Error opening text file:", file.error());
        return {};
    }
    FileSource source(std::move(*file));
    return getTextFromText(path, source, size, mimeType, handler, context);
}

}  // namespace dlp::doctotext
