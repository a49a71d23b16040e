#include "doctotext/docextractor/DocJson.hpp"

#include <algorithm>

#include "common/PageFaults.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/JsonStringScanner.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {
namespace {

// What a file is read by: the scanner holds one piece and the text, never the file.
constexpr size_t kJsonPiece = size_t{1} << 20;

// The text never outgrows the document (each string gives at most its quoted length):
// reserving the document's size spares every regrowth, and pages never written are
// never touched.
void ReserveForText(std::string& text, uint64_t documentSize) {
    ReserveLarge(text, static_cast<size_t>(std::min<uint64_t>(documentSize, kMaxWholeFileRead)));
}

TextResult Finish(Result<std::string> text, const Stopwatch& clock) {
    if (!text) {
        DebugPrint("Error decoding json file:", text.error());
        return {{}, {}, true};
    }
    return {std::move(*text), clock.Elapsed()};
}

// A file read in pieces, at most kMaxWholeFileRead of it (as a document held whole
// would be: a file past it is cut there and noted). A file that cannot be opened or
// read gives nothing, as any file reader's failure does.
TextResult FileText(const Source& source, const ExtractContext& ctx, const Stopwatch& clock) {
    auto file = OpenFile::Open(source);
    if (!file) {
        ctx.Fail(OpenFailureReason(file.error()), "Error reading json file:", file.error());
        return {};
    }
    JsonStringScanner scanner(kMaxJsonDepth);
    std::string text;
    if (source.size > 0) ReserveForText(text, static_cast<uint64_t>(source.size));
    std::string piece(kJsonPiece, '\0');
    uint64_t read = 0;
    for (;;) {
        const uint64_t room = kMaxWholeFileRead - read;
        // One byte past the bound tells whether the file goes on.
        auto n =
            file->Read(piece.data(),
                       static_cast<size_t>(std::min<uint64_t>(kJsonPiece, room == 0 ? 1 : room)));
        if (!n) {
            ctx.Fail(Unread::CannotRead, "Error reading json file:", n.error());
            return {};
        }
        if (*n == 0) break;
        if (room == 0) {
            DebugPrint(kWholeFileLimitMessage, kMaxWholeFileRead);
            ctx.NoteUnread(Unread::SizeLimit, kWholeFileCutDetail);
            break;
        }
        read += *n;
        if (!scanner.Feed(std::string_view(piece.data(), *n), text))
            return Finish(Fail(scanner.error()), clock);
    }
    if (!scanner.Finish()) return Finish(Fail(scanner.error()), clock);
    return Finish(std::move(text), clock);
}

}  // namespace

Result<std::string> JsonText(std::string_view bytes) {
    try {
        JsonStringScanner scanner(kMaxJsonDepth);
        std::string text;
        ReserveForText(text, bytes.size());
        if (!scanner.Feed(bytes, text) || !scanner.Finish()) return Fail(scanner.error());
        return text;
    } catch (const std::exception& e) {  // no memory for the text
        return Fail(e.what());
    }
}

TextResult DocJson::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    if (!source.isFile) return Finish(JsonText(source.buffer), clock);
    try {
        return FileText(source, ctx, clock);
    } catch (const std::exception& e) {
        return Finish(Fail(e.what()), clock);
    }
}

}  // namespace dlp::doctotext
