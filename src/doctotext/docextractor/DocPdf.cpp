#include "doctotext/docextractor/DocPdf.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <thread>

#include "common/FileIO.hpp"
#include "common/PageFaults.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/pdf/AnnotationText.hpp"
#include "doctotext/docextractor/pdf/OpenPdf.hpp"
#include "doctotext/docextractor/pdf/ParallelPages.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kFileOpenFailed = "Error opening pdf file:";
constexpr std::string_view kReaderFailed = "Error creating pdf reader:";
constexpr std::string_view kPageFailed = "Error reading pdf file:";
constexpr std::string_view kAnnotationsFailed = "Error reading pdf annotations:";

std::string JoinPages(std::vector<Result<std::string>>& pages, const ExtractContext& ctx) {
    size_t total = 0;
    for (const auto& p : pages)
        if (p) total += p->size();
    std::string text;
    text.reserve(total);
    PrefaultForWrite(text.data(), total);
    for (auto& p : pages) {
        if (p)
            text += *p;
        else
            ctx.Fail(Unread::Refused, kPageFailed, p.error());
    }
    return text;
}

// The text of a document in memory; nothing when it does not open, which is
// reported under openFailed.
std::optional<std::string> DocumentText(std::string_view bytes, std::string_view openFailed,
                                        const ExtractContext& ctx) {
    auto doc = pdf::OpenPdf(bytes);
    if (!doc) {
        ctx.Fail(
            doc.error().message == pdf::kEncryptedPdfText ? Unread::Encrypted : Unread::Refused,
            openFailed, doc.error());
        return std::nullopt;
    }
    try {
        const unsigned workers =
            pdf::PageWorkers((*doc)->pages(), std::thread::hardware_concurrency());
        auto pages = pdf::ReadPages(bytes, **doc, workers);
        std::string text = JoinPages(pages, ctx);
        if (auto notes = pdf::AnnotationText(bytes)) {
            text += notes->text;
            if (notes->cut)
                ctx.Fail(Unread::WorkBudget, kAnnotationsFailed,
                         Error("more text than the document's bound"));
        } else {
            ctx.Fail(Unread::Refused, kAnnotationsFailed, notes.error());
        }
        return text;
    } catch (const std::exception& e) {
        ctx.Fail(Unread::Refused, kPageFailed, Error(e.what()));
    } catch (...) {
        ctx.Fail(Unread::Refused, kPageFailed, Error("poppler failed"));
    }
    return std::nullopt;
}

}  // namespace

TextResult DocPdf::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    if (!source.isFile) {
        const size_t length = source.size <= 0
                                  ? 0
                                  : static_cast<size_t>(std::min<uint64_t>(
                                        static_cast<uint64_t>(source.size), source.buffer.size()));
        auto text = DocumentText(source.buffer.substr(0, length), kReaderFailed, ctx);
        if (!text) return {};
        return {std::move(*text), clock.Elapsed()};
    }
    // A document past the bound on what is held whole is read on its first
    // kMaxWholeFileRead bytes (poppler reconstructs what it can of a cut file), the
    // rest noted as not read.
    Result<std::string> bytes;
    bool tooLarge = false;
    try {
        auto fd = OpenSourceFile(source);
        if (fd)
            bytes = ReadAllAt(fd->get(), 0, source.name, kMaxWholeFileRead, &tooLarge);
        else
            bytes = Fail(fd.error());
    } catch (const std::exception& e) {  // no memory for the file
        bytes = Fail(std::string("read ") + std::string(source.name) + ": " + e.what());
    }
    if (!bytes) {
        ctx.Fail(OpenFailureReason(bytes.error()), kFileOpenFailed, bytes.error());
        return {};
    }
    if (tooLarge) {
        DebugPrint(kWholeFileLimitMessage, kMaxWholeFileRead);
        ctx.NoteUnread(Unread::SizeLimit, kWholeFileCutDetail);
    }
    auto text = DocumentText(*bytes, kFileOpenFailed, ctx);
    if (!text) return {};
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
