#include "doctotext/docextractor/ChunkedTextExtractor.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/ChunkLoop.hpp"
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

}  // namespace dlp::doctotext
