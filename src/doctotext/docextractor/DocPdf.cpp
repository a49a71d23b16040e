#include "doctotext/docextractor/DocPdf.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/FileIO.hpp"
#include "common/PageFaults.hpp"
#include "common/UsableCores.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/engines/EngineModules.hpp"
#include "doctotext/engines/RecognisedText.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kFileOpenFailed = "Error opening pdf file:";
constexpr std::string_view kReaderFailed = "Error creating pdf reader:";
constexpr std::string_view kPageFailed = "Error reading pdf file:";
constexpr std::string_view kAnnotationsFailed = "Error reading pdf annotations:";

std::string JoinPages(std::vector<engines::PdfPageText>& pages, const ExtractContext& ctx) {
    size_t total = 0;
    for (const auto& p : pages)
        if (p.ok) total += p.text.size();
    std::string text;
    text.reserve(total);
    PrefaultForWrite(text.data(), total);
    for (auto& p : pages) {
        if (p.ok)
            text += p.text;
        else
            ctx.Fail(Unread::Refused, kPageFailed, Error(std::move(p.error)));
        p.text = std::string();
    }
    return text;
}

// Pages drawn for recognition: at the resolution Tesseract reads best, within the
// pixel bound of an image.
constexpr int kOcrDpi = 300;

bool Blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// A keyword check that recognises images: each page without text (a scan, a picture
// of a page) is drawn and recognised, its text sent under "page N (OCR)".
void RecognizeBlankPages(std::string_view bytes, const std::vector<engines::PdfPageText>& pages,
                         engines::PdfEngine& engine, const ExtractContext& ctx) {
    for (size_t i = 0; i < pages.size() && !ctx.Stopped(); ++i) {
        if (!pages[i].ok || !Blank(pages[i].text)) continue;
        const std::string page = "page " + std::to_string(i + 1);
        const std::string where = ctx.where.empty() ? page : std::string(ctx.where) + ", " + page;
        if (!ctx.run->TakeOcrImage(where)) return;
        const auto start = std::chrono::steady_clock::now();
        engines::PdfPageImage image;
        engine.RenderPage(bytes.data(), bytes.size(), static_cast<int>(i), kOcrDpi,
                          engines::kMaxOcrPixels, image);
        if (!image.ok) {
            ctx.run->NoteUnread(Unread::Refused, where, image.error);
            continue;
        }
        auto recognizer = OcrEngineModule();
        if (!recognizer) {
            ctx.run->NoteUnread(Unread::CannotRead, where, recognizer.error().message);
            return;
        }
        engines::OcrImageText text;
        (*recognizer)
            ->RecognizeGray(reinterpret_cast<const unsigned char*>(image.gray.data()), image.width,
                            image.height, image.dpi, kCheckLanguages, text);
        ctx.run->SpendOcrTime(std::chrono::steady_clock::now() - start);
        if (text.outcome == engines::OcrOutcome::Recognised)
            ctx.run->Send(text.text, OcrWhere(where));
        else if (text.outcome != engines::OcrOutcome::NoText)
            ctx.run->NoteUnread(Unread::CannotRead, where, "the page could not be recognised");
    }
}

// The text of a document in memory; nothing when it does not open (or the engine
// cannot be loaded), which is reported under openFailed.
std::optional<std::string> DocumentText(std::string_view bytes, std::string_view openFailed,
                                        const ExtractContext& ctx) {
    auto engine = PdfEngineModule();
    if (!engine) {
        ctx.Fail(Unread::Refused, openFailed, engine.error());
        return std::nullopt;
    }
    engines::PdfDocumentText doc;
    (*engine)->ReadDocument(bytes.data(), bytes.size(), dlp::UsableCores(), doc);
    if (doc.opening != engines::PdfOpening::Opened && !doc.failed) {
        ctx.Fail(
            doc.opening == engines::PdfOpening::Encrypted ? Unread::Encrypted : Unread::Refused,
            openFailed, Error(std::move(doc.openError)));
        return std::nullopt;
    }
    if (doc.failed) {
        ctx.Fail(Unread::Refused, kPageFailed, Error(std::move(doc.failure)));
        return std::nullopt;
    }
    if (ctx.RecognisingImages()) RecognizeBlankPages(bytes, doc.pages, **engine, ctx);
    try {
        std::string text = JoinPages(doc.pages, ctx);
        if (doc.annotationsRead) {
            text += doc.annotations;
            if (doc.annotationsCut)
                ctx.Fail(Unread::WorkBudget, kAnnotationsFailed,
                         Error("more text than the document's bound"));
        } else {
            ctx.Fail(Unread::Refused, kAnnotationsFailed, Error(std::move(doc.annotationsError)));
        }
        return text;
    } catch (const std::exception& e) {  // no memory for the text
        ctx.Fail(Unread::Refused, kPageFailed, Error(e.what()));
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
