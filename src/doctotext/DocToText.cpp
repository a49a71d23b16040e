#include "doctotext/DocToText.hpp"

#include "doctotext/compressextractor/PieceSink.hpp"
#include "doctotext/compressextractor/TextExtractorFactory.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/ByteSource.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/docextractor/DocumentLifecycle.hpp"
#include "doctotext/docextractor/LineChunkReader.hpp"
#include "doctotext/docextractor/TextExtractorFactory.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/MemberDispatch.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/extractor_interface/UnknownType.hpp"
#include "doctotext/fileidentify/Identify.hpp"

namespace dlp::doctotext {

std::optional<Error> Init() {
    SetDebugFromEnv();
    if (auto err = InitDocumentExtractors()) return err;
    // The OCR engine starts here once it joins the library.
    return std::nullopt;
}

void Destroy() {
    DestroyDocumentExtractors();
    // The OCR engine shuts down here once it joins the library.
}

const TextExtractor& FrontDoorExtractor(std::string_view mimeType) {
    switch (FamilyOf(mimeType)) {
        case ExtractorFamily::Document: return TextExtractorFactory(mimeType);
        case ExtractorFamily::Archive: return compress::TextExtractorFactory(mimeType);
        // Images (OCR engine) are routed here once their extractor joins the library.
        case ExtractorFamily::Image:
        case ExtractorFamily::Unknown: break;
    }
    return UnknownType::Instance();
}

TextResult ExtractTextFromFile(std::string_view path, int64_t size) {
    const Identification id = IdentifyFromFile(path);  // an error leaves the type empty
    return FrontDoorExtractor(id.mimeType)
        .GetTextFromFile(path, size, id.mimeType, kFrontDoorDepth);
}

StreamedExtraction ExtractTextFromFileInPieces(std::string_view path, int64_t size,
                                               const TextPieceHandler& onPiece) {
    Stopwatch clock;
    StreamedExtraction out;
    out.mimeType = IdentifyFromFile(path).mimeType;
    if (TrimSpace(out.mimeType) != mime::kTextUtf8) {
        const TextExtractor& extractor = FrontDoorExtractor(out.mimeType);
        TextResult r;
        if (FamilyOf(out.mimeType) == ExtractorFamily::Archive) {
            // The walk hands over each member's text as it goes; what it returns
            // (a gzip of a document) comes after.
            compress::PieceSinkScope sink(onPiece);
            r = extractor.GetTextFromFile(path, size, out.mimeType, kFrontDoorDepth);
            out.stopped = sink.Stopped();
        } else {
            r = extractor.GetTextFromFile(path, size, out.mimeType, kFrontDoorDepth);
        }
        if (!out.stopped && !r.text.empty()) out.stopped = !onPiece(r.text);
        out.elapsed = clock.Elapsed();
        return out;
    }
    Announce("text", SourceKind::File);
    auto file = OpenFile::Open(path);
    if (!file) {
        DebugPrint("Error reading text file:", file.error());
        out.elapsed = clock.Elapsed();
        return out;
    }
    FileSource source(std::move(*file));
    LineChunkReader chunks(source);
    for (;;) {
        TextChunk chunk = chunks.Next();
        if (chunk.readError || chunk.lineError) {
            DebugPrint("Error reading text file:",
                       chunk.readError ? *chunk.readError : *chunk.lineError);
            break;
        }
        if (chunk.bytes.empty()) break;
        if (!onPiece(chunk.bytes)) {
            out.stopped = true;
            break;
        }
    }
    out.elapsed = clock.Elapsed();
    return out;
}

}  // namespace dlp::doctotext
