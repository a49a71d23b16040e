/*
 * Pulls chunks from a LineChunkReader until an empty one marks the end and hands them to the
 * handler, with the document's size and the chunk's own length as separate arguments.
 */
#include "doctotext/docextractor/ChunkLoop.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/LineChunkReader.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {

CallbackResult getTextFromText(std::string_view name, ByteSource& reader, int64_t size,
                               std::string_view mimeType, const OnTextDetectHandler& handler,
                               void* context) {
    Stopwatch clock;
    int status = 0;
    LineChunkReader chunks(reader);
    for (;;) {
        TextChunk chunk = chunks.Next();
        // Errors are tested before emptiness, so a failed chunk is not taken for the end. The
        // default result drops the last status, though earlier chunks have already reached the
        // handler.
        if (chunk.readError) {
            DebugPrint("Error reading chunk of text file:", *chunk.readError);
            return {};
        }
        if (chunk.lineError) {
            DebugPrint("Error reading remaining bytes of line of text file:", *chunk.lineError);
            return {};
        }
        if (chunk.bytes.empty()) break;
        // Without a handler the source is still read to its end and the status stays 0.
        if (handler) {
            status = handler(name, size, mimeType, chunk.bytes,
                             static_cast<int64_t>(chunk.bytes.size()), context)
                         .status;
        }
    }
    return {status, "", clock.Elapsed()};
}

}  // namespace dlp::doctotext
