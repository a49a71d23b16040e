#include "doctotext/docextractor/DocPpt.hpp"

#include "common/Bytes.hpp"
#include "doc-parse/PptReader.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"
#include "ole2/SeekableFileSource.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kOpenFailed = "Error opening ppt file:";

TextResult extract(Result<std::string> text, const Stopwatch& clock, const ExtractContext& ctx) {
    if (!text) {
        ctx.Fail(Unread::Refused, "Error reading ppt file:", text.error());
        return {};
    }
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace

TextResult DocPpt::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    // A file is read by position, only its compound-file tables and the presentation
    // stream (no copy of the whole file); one larger than a file held whole is cut at
    // that size, as it always was.
    if (source.isFile) {
        auto fd = OpenSourceFile(source);
        if (!fd) {
            ctx.Fail(OpenFailureReason(fd.error()), kOpenFailed, fd.error());
            return {};
        }
        auto file = ole2::SeekableFileSource::Over(std::move(*fd), std::string(source.name));
        if (!file) {
            ctx.Fail(Unread::CannotRead, kOpenFailed, file.error());
            return {};
        }
        if ((*file)->Size() <= kMaxWholeFileRead)
            return extract(
                docparse::extractPptText(std::shared_ptr<ole2::SeekableSource>(std::move(*file))),
                clock, ctx);
    }
    auto held = HoldWhole(source, kOpenFailed, kOpenFailed, ctx);
    if (!held) return {};
    return extract(docparse::extractPptText(AsBytes(held->View())), clock, ctx);
}

}  // namespace dlp::doctotext
