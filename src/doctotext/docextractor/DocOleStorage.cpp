#include "doctotext/docextractor/DocOleStorage.hpp"

#include "common/Bytes.hpp"
#include "common/FileIO.hpp"
#include "doc-parse/WordReader.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {
namespace {

TextResult finish(Result<std::string> text, const Stopwatch& clock, const ExtractContext& ctx) {
    if (!text) {
        const Error* cause = text.error().cause.get();
        const bool encrypted = cause && cause->message == docparse::kEncryptedText;
        ctx.Fail(encrypted ? Unread::Encrypted : Unread::Refused,
                 "Error reading ole file:", text.error());
        return {};
    }
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace

TextResult DocOleStorage::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    if (source.isFile) {
        auto fd = OpenSourceFile(source);
        if (!fd) return finish(Fail(fd.error()), clock, ctx);
        // Held whole within the bound; a larger file is read on its first bytes.
        bool tooLarge = false;
        auto bytes = ReadAllAt(fd->get(), 0, source.name, kMaxWholeFileRead, &tooLarge);
        if (!bytes) return finish(Fail(bytes.error()), clock, ctx);
        if (tooLarge) {
            DebugPrint(kWholeFileLimitMessage, kMaxWholeFileRead);
            ctx.NoteUnread(Unread::SizeLimit, kWholeFileCutDetail);
        }
        return finish(docparse::ProcessBuffer(AsBytes(*bytes)), clock, ctx);
    }
    return finish(docparse::ProcessBuffer(AsBytes(source.buffer)), clock, ctx);
}

}  // namespace dlp::doctotext
