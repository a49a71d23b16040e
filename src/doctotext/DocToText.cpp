#include "doctotext/DocToText.hpp"

#include <optional>

#include "doctotext/compressextractor/PieceSink.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/docextractor/DocumentLifecycle.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/docextractor/charset/EscapeDecoder.hpp"
#include "doctotext/docextractor/charset/SearchedBytes.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"

namespace dlp::doctotext {

std::optional<Error> Init(ImageText images) {
    SetDebugFromEnv();
    if (auto err = InitDocumentExtractors()) return err;
    if (images == ImageText::Skip) return std::nullopt;
    return ocr::OcrService::Instance().Init();
}

void Destroy() {
    DestroyDocumentExtractors();
    ocr::OcrService::Instance().Destroy();
}

const TextExtractor& FrontDoorExtractor(std::string_view mimeType) {
    return ExtractorRegistry::Library().Find(mimeType).extractor;
}

TextResult ExtractTextFromFile(std::string_view path, int64_t size) {
    const Identification id = IdentifyFromFile(path);  // an error leaves the type empty
    return FrontDoorExtractor(id.mimeType)
        .GetTextFromFile(path, size, id.mimeType, kFrontDoorDepth);
}

namespace {

// Hands the file's bytes, as the search reads them (SearchedBytes), to onPiece a
// chunk at a time; false once onPiece asked to stop. A text file needs no line
// ends: memory stays at one chunk.
bool StreamFileBytes(std::string_view path, const TextPieceHandler& onPiece,
                     std::string_view mimeType) {
    auto file = OpenFile::Open(path);
    if (!file) {
        DebugPrint("Error reading text file:", file.error());
        return true;
    }
    FileSource raw(std::move(*file));
    auto source = SearchedBytes::Over(raw, mimeType);
    if (!source) {
        DebugPrint("Error decoding text file:", source.error());
        return true;
    }
    std::string chunk(kTextChunkSize, '\0');
    for (;;) {
        auto got = (*source)->Read(chunk.data(), chunk.size());
        if (!got) {
            DebugPrint("Error reading text file:", got.error());
            return true;
        }
        if (*got == 0) return true;
        if (!onPiece(std::string_view(chunk.data(), *got))) return false;
    }
}

}  // namespace

StreamedExtraction ExtractTextFromFileInPieces(std::string_view path, int64_t size,
                                               const TextPieceHandler& onPiece) {
    Stopwatch clock;
    StreamedExtraction out;
    out.mimeType = IdentifyFromFile(path).mimeType;
    if (const std::string_view type = TrimSpace(out.mimeType);
        type.starts_with(mime::kTextPrefix)) {
        Announce("text", SourceKind::File);
        out.stopped = !StreamFileBytes(path, onPiece, type);
        out.elapsed = clock.Elapsed();
        return out;
    }
    TextResult r;
    {
        // Archive walks at every level (and packages walked as archives) hand over
        // each member's text as they go; what is returned comes after.
        compress::PieceSinkScope sink(onPiece);
        r = FrontDoorExtractor(out.mimeType)
                .GetTextFromFile(path, size, out.mimeType, kFrontDoorDepth);
        out.stopped = sink.Stopped();
    }
    if (!out.stopped && !r.text.empty()) out.stopped = !onPiece(r.text);
    // A document its reader refused is still searched: its own bytes. So is all of
    // an XML or JSON document beside its text (comments, attribute values, member
    // names, numbers), its escapes decoded.
    if (!out.stopped && (r.refused || EscapeSyntaxOf(TrimSpace(out.mimeType)))) {
        if (r.refused) DebugPrint(compress::kRefusedSearchedRaw, path);
        out.stopped = !StreamFileBytes(path, onPiece, out.mimeType);
    }
    out.elapsed = clock.Elapsed();
    return out;
}

}  // namespace dlp::doctotext
