#include "doctotext/DocToText.hpp"

#include <optional>

#include "common/FileIO.hpp"
#include "common/TextFields.hpp"
#include "doctotext/charset/EscapeDecoder.hpp"
#include "doctotext/charset/SearchedBytes.hpp"
#include "doctotext/compressextractor/MemberDispatch.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocumentLifecycle.hpp"
#include "doctotext/extractor_interface/DocumentFrame.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"

namespace dlp::doctotext {

Status Init(ImageText images) {
    SetDebugFromEnv();
    if (auto started = InitDocumentExtractors(); !started) return started;
    if (images == ImageText::Skip) return {};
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

// Hands the file's bytes, as the search reads them (SearchedBytes), to the sink a
// chunk at a time, until it asks to stop. A text file needs no line ends: memory
// stays at one chunk.
void StreamFileBytes(std::string_view path, std::string_view mimeType, const ExtractContext& ctx) {
    auto file = OpenFile::Open(path);
    if (!file) {
        ctx.Fail(Unread::CannotRead, "Error reading text file:", file.error());
        return;
    }
    FileSource raw(std::move(*file));
    auto source = SearchedBytes::Over(raw, mimeType);
    if (!source) {
        ctx.Fail(Unread::CannotRead, "Error decoding text file:", source.error());
        return;
    }
    std::string chunk(kTextChunkSize, '\0');
    while (!ctx.Stopped()) {
        auto got = (*source)->Read(chunk.data(), chunk.size());
        if (!got) {
            ctx.Fail(Unread::CannotRead, "Error reading text file:", got.error());
            return;
        }
        if (*got == 0) return;
        ctx.Send(std::string_view(chunk.data(), *got));
    }
}

}  // namespace

StreamedExtraction ExtractTextFromFileInPieces(std::string_view path, int64_t size,
                                               const TextPieceHandler& onPiece,
                                               const ExtractionOptions& options) {
    Stopwatch clock;
    StreamedExtraction out;
    Extraction run(ExtractorRegistry::Library(), options, &onPiece);
    const ExtractContext ctx = ExtractContext::Start(run);
    Identification id = IdentifyFromFile(path);
    out.mimeType = std::move(id.mimeType);
    const std::string_view type = TrimSpace(out.mimeType);
    if (id.error) {
        ctx.NoteUnread(OpenFailureReason(*id.error), id.error->message);
    } else if (type.starts_with(mime::kTextPrefix)) {
        Announce("text", SourceKind::File);
        StreamFileBytes(path, type, ctx);
    } else {
        // Archive walks at every level (and packages walked as archives) hand over
        // each member's text as they go; what is returned comes after.
        const TextResult r =
            FrontDoorExtractor(out.mimeType).Run(Source::File(path, size, out.mimeType), ctx);
        ctx.Send(r.text);
        // A document its reader refused is still searched: its own bytes. So is all of
        // an XML or JSON document beside its text (comments, attribute values, member
        // names, numbers), its escapes decoded.
        if (!run.Stopped() && (r.refused || EscapeSyntaxOf(type))) {
            if (r.refused) DebugPrint(compress::kRefusedSearchedRaw, path);
            StreamFileBytes(path, out.mimeType, ctx);
        }
    }
    out.stopped = run.SinkStopped();
    out.unread = run.TakeUnread();
    out.unreadOmitted = run.UnreadOmitted();
    out.elapsed = clock.Elapsed();
    return out;
}

}  // namespace dlp::doctotext
