#pragma once
// The front door of the text-extraction library: start it, shut it down, and turn
// a file on disk into text by identifying its content and handing it to the
// extractor of its kind. This is all a caller of the library needs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

// Sets the debug print switch from DEBUG (every call), then starts the document
// extractors and, when they started, the image side (the OCR engine). Returns the
// first start-up error.
//
// Init and Destroy may be called while extractions run on other threads (the burn
// check calls Destroy after each file while other files are still being extracted);
// neither waits for those extractions nor stops them. The switch Init sets applies
// to what they print from then on. Destroy releases nothing they use: the document
// extractors keep no state between extractions, and the OCR engine's pool and
// queues, created on the first Init, live until the process ends (Destroy only
// reports them; idle OCR workers retire by themselves), so a running extraction,
// or an OCR task it submitted, goes on to its end unchanged.
//
// Images are handed to the OCR engine only when the first Init of the process
// starts it: a caller that uses no recognised text (dlp-extract) passes
// ImageText::Skip, and nothing then waits for recognition.
enum class ImageText { Recognise, Skip };
Status Init(ImageText images = ImageText::Recognise);

// Shuts down the document extractors, then the image side.
void Destroy();

// Stops the OCR engine for good, before the process ends: images handed over from
// now on are dropped, those still waiting for a worker too, the running
// recognitions finish and the workers are joined. A process that initialised the
// library with ImageText::Recognise calls it before it returns from main or calls
// exit, since exit handlers free the recognition engine's shared data while a
// worker may still be using it. Idempotent; harmless without OCR.
void Shutdown();

// Identifies the file and extracts its text through the member dispatch table at
// depth 1. Never fails: unreadable or unknown content gives empty text (and, for
// an extractor that returned none, empty elapsed text).
// The file is opened once (see OpenRegularFile) and read through that descriptor
// only, as ExtractTextFromDescriptor reads it.
TextResult ExtractTextFromFile(std::string_view path, int64_t size);

// The same for a file the caller has open as fd (borrowed; it stays open for the
// call): identified and extracted through descriptors of its own (dups, read by
// position), never by a path, so the file may have no name at all. Where fd's
// offset stands does not matter, and it is not moved. name only names the file
// (in messages and handler calls). Anything but a regular file is refused unread.
TextResult ExtractTextFromDescriptor(int fd, std::string_view name, int64_t size);

// The extractor the front door would use for a MIME type (trimmed first).
const TextExtractor& FrontDoorExtractor(std::string_view mimeType);

// Receives the text of a file piece by piece, in order, with where the piece comes
// from (the member's path inside the file's archives, empty for the file itself);
// answering false stops the extraction (no further piece is produced).
using TextPieceHandler = PieceSink;

struct StreamedExtraction {
    std::string mimeType;  // what identification reported (empty if it failed)
    std::string elapsed;   // duration text of the whole extraction
    bool stopped = false;  // the handler asked to stop
    // What of the file was not read, and why (empty: the text is the file's whole
    // text); past Extraction::kMaxUnreadParts parts, the rest is only counted.
    std::vector<UnreadPart> unread;
    size_t unreadOmitted = 0;

    bool Complete() const { return unread.empty() && unreadOmitted == 0; }
};

// Like ExtractTextFromFile, with the text handed over in pieces instead of
// returned, for a keyword check: UTF-8 plain text is read in chunks of 1 MiB, and
// an archive hands over the text of each member as its walk extracts it (a gzip
// stream too: it is decompressed as it is walked), so memory holds a chunk or one
// member rather than all the text, and the caller can stop early, no further
// member being read; every other kind is extracted whole and handed over as one
// piece (when non-empty). Together, the pieces are the text ExtractTextFromFile
// returns, followed by the bytes of any JSON or XML document (top-level or a
// member) whose reader refused it, so that such a document is still searched.
// The options bound the archive walks and say when to stop (a cancellation flag, a
// deadline); the result says what was not read.
// The file is opened once and read through that descriptor only.
StreamedExtraction ExtractTextFromFileInPieces(std::string_view path, int64_t size,
                                               const TextPieceHandler& onPiece,
                                               const ExtractionOptions& options = {});

// The same for a file the caller has open as fd (see ExtractTextFromDescriptor: no
// path is opened, the offset does not matter, name only names the file). A FIFO,
// directory or device is noted as not a regular file, without a read.
StreamedExtraction ExtractTextFromDescriptorInPieces(int fd, std::string_view name, int64_t size,
                                                     const TextPieceHandler& onPiece,
                                                     const ExtractionOptions& options = {});

}  // namespace dlp::doctotext
