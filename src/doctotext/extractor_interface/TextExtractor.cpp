#include "doctotext/extractor_interface/TextExtractor.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/DocumentFrame.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"

namespace dlp::doctotext {
std::string MemberWhere(std::string_view parentWhere, std::string_view memberPath) {
    std::string where(parentWhere);
    if (!where.empty()) where += '/';
    where.append(memberPath);
    return where;
}

bool ExtractContext::Send(std::string_view piece) const {
    if (!streaming || !run->HasSink()) return false;
    run->Send(piece, where);
    return true;
}

void ExtractContext::Fail(Unread reason, std::string_view message, const Error& error) const {
    DebugPrint(message, error);
    NoteUnread(reason, error.message);
}

// The public operations start an extraction of their own, read through the
// library's registry.
TextResult TextExtractor::GetTextFromBuffer(std::string_view name, std::string_view buffer,
                                            int64_t size, std::string_view mimeType,
                                            int depth) const {
    Extraction run(ExtractorRegistry::Library());
    return Run(Source::Buffer(name, buffer, size, mimeType), ExtractContext::Start(run, depth));
}

CallbackResult TextExtractor::GetTextFromBufferWithCallback(std::string_view name,
                                                            std::string_view buffer, int64_t size,
                                                            std::string_view mimeType, int depth,
                                                            const OnTextDetectHandler& handler,
                                                            void* context) const {
    Extraction run(ExtractorRegistry::Library());
    return RunWithHandler(Source::Buffer(name, buffer, size, mimeType),
                          ExtractContext::Start(run, depth), {handler, context});
}

TextResult TextExtractor::GetTextFromFile(std::string_view path, int64_t size,
                                          std::string_view mimeType, int depth) const {
    Extraction run(ExtractorRegistry::Library());
    return Run(Source::File(path, size, mimeType), ExtractContext::Start(run, depth));
}

CallbackResult TextExtractor::GetTextFromFileWithCallback(std::string_view path, int64_t size,
                                                          std::string_view mimeType, int depth,
                                                          const OnTextDetectHandler& handler,
                                                          void* context) const {
    Extraction run(ExtractorRegistry::Library());
    return RunWithHandler(Source::File(path, size, mimeType), ExtractContext::Start(run, depth),
                          {handler, context});
}

bool TextExtractor::Refused(const ExtractContext& ctx) const {
    if (depthMessage_.empty() || ctx.depth <= kMaxDepth) return false;
    DebugPrint(depthMessage_, kMaxDepth);
    ctx.NoteUnread(Unread::DepthLimit);
    return true;
}

TextResult TextExtractor::Run(const Source& source, const ExtractContext& ctx) const {
    if (!label_.empty()) Announce(label_, source.isFile ? SourceKind::File : SourceKind::Buffer);
    if (Refused(ctx)) return {};
    return Extract(source, ctx);
}

CallbackResult TextExtractor::RunWithHandler(const Source& source, const ExtractContext& ctx,
                                             const Handler& handler) const {
    if (const auto label = StreamLabel(); !label.empty())
        Announce(label, source.isFile ? SourceKind::File : SourceKind::Buffer);
    if (Refused(ctx)) return {};
    return Stream(source, ctx, handler);
}

Status TextExtractor::SearchInPieces(ByteSource&, std::string_view mimeType,
                                     const ExtractContext&) const {
    return Fail("no streamed search for " + std::string(mimeType));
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
