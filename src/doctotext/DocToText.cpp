#include "doctotext/DocToText.hpp"

#include <sys/stat.h>

#include <memory>
#include <optional>

#include "common/FileIO.hpp"
#include "common/PageFaults.hpp"
#include "common/TextFields.hpp"
#include "common/UsableCores.hpp"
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

void Shutdown() {
    ocr::OcrService::Instance().Shutdown();
}

const TextExtractor& FrontDoorExtractor(std::string_view mimeType) {
    return ExtractorRegistry::Library().Find(mimeType).extractor;
}

TextResult ExtractTextFromFile(std::string_view path, int64_t size) {
    auto file = OpenRegularFile(path);
    // A file that cannot be opened has no type: the extractor of unknown content
    // reports it.
    if (!file) return FrontDoorExtractor({}).GetTextFromFile(path, size, {}, kFrontDoorDepth);
    return ExtractTextFromDescriptor(file->get(), path, size);
}

TextResult ExtractTextFromDescriptor(int fd, std::string_view name, int64_t size) {
    const Identification id = IdentifyFromDescriptor(fd, name);  // an error leaves it empty
    Extraction run(ExtractorRegistry::Library());
    return FrontDoorExtractor(id.mimeType)
        .Run(Source::Descriptor(fd, name, size, id.mimeType), ExtractContext::Start(run));
}

namespace {

// The pieces a file's bytes are searched in: a file of kLargeTextPiece or more, on a
// machine of several cores, in pieces the search scans on all of them; any other in
// chunks of kTextChunkSize.
size_t StreamPieceSize(const Source& file) {
    struct stat st {};
    const bool large = file.fd >= 0 && ::fstat(file.fd, &st) == 0 &&
                       static_cast<uint64_t>(st.st_size) >= kLargeTextPiece;
    return large && UsableCores() > 1 ? kLargeTextPiece : kTextChunkSize;
}

// Hands the file's bytes, as the search reads them (SearchedBytes), to the sink a
// piece at a time, until it asks to stop. A text file needs no line ends: memory
// stays at one piece.
void StreamFileBytes(const Source& file, std::string_view mimeType, const ExtractContext& ctx) {
    auto opened = OpenFile::Open(file);
    if (!opened) {
        ctx.Fail(Unread::CannotRead, "Error reading text file:", opened.error());
        return;
    }
    FileSource raw(std::move(*opened));
    auto source = SearchedBytes::Over(raw, mimeType);
    if (!source) {
        ctx.Fail(Unread::CannotRead, "Error decoding text file:", source.error());
        return;
    }
    // Filled by the reads only: neither zeroed first nor faulted in a page at a time.
    const size_t size = StreamPieceSize(file);
    const auto piece = std::make_unique_for_overwrite<char[]>(size);
    AdviseHugePages(piece.get(), size);
    while (!ctx.Stopped()) {
        auto got = (*source)->Read(piece.get(), size);
        if (!got) {
            ctx.Fail(Unread::CannotRead, "Error reading text file:", got.error());
            return;
        }
        if (*got == 0) return;
        ctx.Send(std::string_view(piece.get(), *got));
    }
}

// Whether the open file is larger than what is held whole.
bool PastHeldBound(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_size > kMaxHeldWhole;
}

// A text-family file too large to hold whole, searched as a stream by its reader.
void SearchFileInPieces(const Source& file, const TextExtractor& reader,
                        const ExtractContext& ctx) {
    auto opened = OpenFile::Open(file);
    if (!opened) {
        ctx.Fail(Unread::CannotRead, "Error reading text file:", opened.error());
        return;
    }
    if (!reader.SearchedAsStreamAtAnySize()) DebugPrint(compress::kSearchedAsStream, file.name);
    FileSource raw(std::move(*opened));
    if (auto searched = reader.SearchInPieces(raw, file.mimeType, ctx); !searched)
        ctx.Fail(Unread::CannotRead, "Error reading text file:", searched.error());
}

// The extraction in pieces of the file open as fd, or, with openError set, of a file
// that could not be opened (noted as not read).
StreamedExtraction InPieces(int fd, std::string_view name, int64_t size,
                            const TextPieceHandler& onPiece, const ExtractionOptions& options,
                            const std::optional<Error>& openError) {
    Stopwatch clock;
    StreamedExtraction out;
    Extraction run(ExtractorRegistry::Library(), options, &onPiece);
    const ExtractContext ctx = ExtractContext::Start(run);
    Identification id;
    if (openError)
        id.error = openError;
    else
        id = IdentifyFromDescriptor(fd, name);
    out.mimeType = std::move(id.mimeType);
    const std::string_view type = TrimSpace(out.mimeType);
    const Source file = Source::Descriptor(fd, name, size, out.mimeType);
    if (id.error) {
        ctx.NoteUnread(OpenFailureReason(*id.error), id.error->message);
    } else if (type.starts_with(mime::kTextPrefix)) {
        Announce("text", SourceKind::File);
        StreamFileBytes(file, type, ctx);
    } else if (const TextExtractor& reader = FrontDoorExtractor(out.mimeType);
               reader.StreamsSearch() &&
               (reader.SearchedAsStreamAtAnySize() || PastHeldBound(fd))) {
        // HTML, XML or JSON too large to hold whole (and parse), or JSON of any size:
        // searched as a stream.
        SearchFileInPieces(file, reader, ctx);
    } else {
        // Archive walks at every level (and packages walked as archives) hand over
        // each member's text as they go; what is returned comes after.
        const TextResult r = FrontDoorExtractor(out.mimeType).Run(file, ctx);
        ctx.Send(r.text);
        // A document its reader refused is still searched: its own bytes. So is all of
        // an XML or JSON document beside its text (comments, attribute values, member
        // names, numbers), its escapes decoded.
        if (!run.Stopped() && (r.refused || EscapeSyntaxOf(type))) {
            if (r.refused) DebugPrint(compress::kRefusedSearchedRaw, name);
            StreamFileBytes(file, out.mimeType, ctx);
        }
    }
    out.stopped = run.SinkStopped();
    out.unread = run.TakeUnread();
    out.unreadOmitted = run.UnreadOmitted();
    out.elapsed = clock.Elapsed();
    return out;
}

}  // namespace

StreamedExtraction ExtractTextFromFileInPieces(std::string_view path, int64_t size,
                                               const TextPieceHandler& onPiece,
                                               const ExtractionOptions& options) {
    auto file = OpenRegularFile(path);  // the one open: every reader reads this descriptor
    if (!file) return InPieces(-1, path, size, onPiece, options, file.error());
    return InPieces(file->get(), path, size, onPiece, options, std::nullopt);
}

StreamedExtraction ExtractTextFromDescriptorInPieces(int fd, std::string_view name, int64_t size,
                                                     const TextPieceHandler& onPiece,
                                                     const ExtractionOptions& options) {
    return InPieces(fd, name, size, onPiece, options, std::nullopt);
}

}  // namespace dlp::doctotext
