#include "doctotext/docextractor/ChunkedTextExtractor.hpp"

#include "doctotext/charset/SearchedBytes.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/ChunkLoop.hpp"
#include "doctotext/extractor_interface/DocumentFrame.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {

CallbackResult ChunkedTextExtractor::Stream(const Source& source, const ExtractContext&,
                                            const Handler& handler) const {
    if (!source.isFile) {
        MemorySource bytes(source.buffer);
        return getTextFromText(source.name, bytes, source.size, source.mimeType, handler.fn,
                               handler.context);
    }
    auto file = OpenFile::Open(source);
    if (!file) {
        DebugPrint("Error opening text file:", file.error());
        return {};
    }
    FileSource bytes(std::move(*file));
    return getTextFromText(source.name, bytes, source.size, source.mimeType, handler.fn,
                           handler.context);
}

Status ChunkedTextExtractor::SearchInPieces(ByteSource& bytes, std::string_view mimeType,
                                            const ExtractContext& ctx) const {
    auto searched = SearchedBytes::Over(bytes, mimeType);
    // A character set iconv does not know: the bytes as they are.
    ByteSource& in = searched ? static_cast<ByteSource&>(**searched) : bytes;
    std::string piece(kTextChunkSize, '\0');
    while (!ctx.Stopped()) {
        auto got = in.Read(piece.data(), piece.size());
        if (!got) return Fail(std::move(got.error()));
        if (*got == 0) break;
        ctx.Send(std::string_view(piece.data(), *got));
    }
    return {};
}

}  // namespace dlp::doctotext
