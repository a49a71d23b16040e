#include "doctotext/docextractor/DocText.hpp"

#include "doctotext/charset/Utf8Decoder.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {

TextResult DocText::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    std::string charset = CharsetOf(source.mimeType);
    if (charset.empty()) charset = "utf-8";
    auto decoder = Utf8Decoder::For(charset);
    if (!decoder) {
        ctx.Fail(Unread::Refused, "Error decoding text file:", decoder.error());
        return {};
    }
    if (!source.isFile) return {decoder->DecodeAll(source.buffer), clock.Elapsed()};
    WholeFile file = ReadDocumentFile(source);
    if (file.openError || file.readError) {
        NoteWholeFileFailure(file, "Error reading text file:", ctx);
        return {};
    }
    if (file.truncated) ctx.NoteUnread(Unread::SizeLimit, kWholeFileCutDetail);
    return {decoder->DecodeAll(std::move(file.bytes)), clock.Elapsed()};
}

}  // namespace dlp::doctotext
