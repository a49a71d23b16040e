#include "doctotext/docextractor/DocOleStorage.hpp"

#include "common/Bytes.hpp"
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
        return finish(docparse::ProcessDescriptor(fd->get(), source.name), clock, ctx);
    }
    return finish(docparse::ProcessBuffer(AsBytes(source.buffer)), clock, ctx);
}

}  // namespace dlp::doctotext
