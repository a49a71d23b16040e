/*
 * Holds the steps shared by the extractors around their own Extract. The four public entry points
 * wrap a buffer or a file in a Source, add the library's registry and the depth as context, and go
 * to Run or, with a handler, to RunWithHandler. Both announce the source, check the depth and open
 * a budget where a depth message is set, then extract. HandOver passes finished text to the
 * handler.
 */
#include "doctotext/extractor_interface/TextExtractor.hpp"

#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"

namespace dlp::doctotext {
namespace {

// The pointer stays valid after the return because the registry is a static object.
ExtractContext LibraryContext(int depth) {
    return {depth, &ExtractorRegistry::Library()};
}

}  // namespace

TextResult TextExtractor::GetTextFromBuffer(std::string_view name, std::string_view buffer,
                                            int64_t size, std::string_view mimeType,
                                            int depth) const {
    return Run(Source::Buffer(name, buffer, size, mimeType), LibraryContext(depth));
}

CallbackResult TextExtractor::GetTextFromBufferWithCallback(std::string_view name,
                                                            std::string_view buffer, int64_t size,
                                                            std::string_view mimeType, int depth,
                                                            const OnTextDetectHandler& handler,
                                                            void* context) const {
    return RunWithHandler(Source::Buffer(name, buffer, size, mimeType), LibraryContext(depth),
                          {handler, context});
}

TextResult TextExtractor::GetTextFromFile(std::string_view path, int64_t size,
                                          std::string_view mimeType, int depth) const {
    return Run(Source::File(path, size, mimeType), LibraryContext(depth));
}

CallbackResult TextExtractor::GetTextFromFileWithCallback(std::string_view path, int64_t size,
                                                          std::string_view mimeType, int depth,
                                                          const OnTextDetectHandler& handler,
                                                          void* context) const {
    return RunWithHandler(Source::File(path, size, mimeType), LibraryContext(depth),
                          {handler, context});
}

bool TextExtractor::Refused(const ExtractContext& ctx) const {
    // An extractor without a depth message has no depth limit. The limit itself is still allowed:
    // only a depth above kMaxDepth is refused.
    if (depthMessage_.empty() || ctx.depth <= kMaxDepth) return false;
    DebugPrint(depthMessage_, kMaxDepth);
    return true;
}

TextResult TextExtractor::Run(const Source& source, const ExtractContext& ctx) const {
    if (!label_.empty()) Announce(label_, source.isFile ? SourceKind::File : SourceKind::Buffer);
    // The depth message also decides on the budget: without one, extraction runs with neither a
    // depth check nor a BudgetScope of its own.
    if (depthMessage_.empty()) return Extract(source, ctx);
    if (Refused(ctx)) return {};
    // Must stay a named local, so that it lives until Extract has returned; a temporary would end
    // before the extraction began.
    compress::BudgetScope budget;
    return Extract(source, ctx);
}

CallbackResult TextExtractor::RunWithHandler(const Source& source, const ExtractContext& ctx,
                                             const Handler& handler) const {
    if (const auto label = StreamLabel(); !label.empty())
        Announce(label, source.isFile ? SourceKind::File : SourceKind::Buffer);
    if (depthMessage_.empty()) return Stream(source, ctx, handler);
    // A refused source gives an empty result and the handler is not called.
    if (Refused(ctx)) return {};
    compress::BudgetScope budget;
    return Stream(source, ctx, handler);
}

CallbackResult TextExtractor::Stream(const Source& source, const ExtractContext& ctx,
                                     const Handler& handler) const {
    // Calls Extract rather than Run, because RunWithHandler has already announced the source,
    // checked the depth and opened the budget; Run would do all of that twice.
    return HandOver(Extract(source, ctx), source, handler);
}

CallbackResult TextExtractor::HandOver(TextResult r, const Source& source, const Handler& handler) {
    // The text is moved out of r first, so the handler call below has to read out.text. Status
    // stays 0 when there is no handler.
    CallbackResult out{0, std::move(r.text), std::move(r.elapsed)};
    if (handler.fn)
        out.status = handler
                         .fn(source.name, source.size, source.mimeType, out.text,
                             static_cast<int64_t>(out.text.size()), handler.context)
                         .status;
    return out;
}

}  // namespace dlp::doctotext
