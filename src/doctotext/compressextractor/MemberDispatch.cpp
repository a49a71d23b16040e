#include "doctotext/compressextractor/MemberDispatch.hpp"

#include <algorithm>

#include "common/TextFields.hpp"
#include "doctotext/charset/SearchedBytes.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/compressextractor/MemberBytes.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/DocumentFrame.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "doctotext/fileidentify/SniffResult.hpp"

namespace dlp::doctotext::compress {
namespace {

// The bytes already read (the sniffed head), then the rest of the source; keeps
// the first read error of the rest.
class ReplaySource final : public ByteSource {
  public:
    ReplaySource(std::string_view head, ByteSource& rest) : head_(head), rest_(rest) {}
    Result<size_t> Read(char* dst, size_t n) override {
        if (!head_.empty()) {
            const size_t k = std::min(n, head_.size());
            head_.copy(dst, k);
            head_.remove_prefix(k);
            return k;
        }
        auto got = rest_.Read(dst, n);
        if (!got && !error_) error_ = got.error();
        return got;
    }
    const std::optional<Error>& ReadError() const { return error_; }

  private:
    std::string_view head_;
    ByteSource& rest_;
    std::optional<Error> error_;
};

// The first n bytes of UTF-8 text, short of a character that n would cut.
std::string_view Utf8Prefix(std::string_view s, size_t n) {
    if (n >= s.size()) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace

CallbackResult RunTextExtractorFactory(std::string_view name, std::string_view buffer, int64_t size,
                                       std::string_view mimeType, const ExtractContext& ctx,
                                       const Handler& handler) {
    // mimeType is compared trimmed and passed on untrimmed.
    const MemberRoute route = ctx.Registry().Route(mimeType, ctx.depth);
    return route.extractor.RunWithHandler(Source::Buffer(name, buffer, size, mimeType),
                                          ctx.At(route.depth), handler);
}

TextResult ExtractRoutedBuffer(std::string_view name, std::string_view data,
                               std::string_view mimeType, const ExtractContext& ctx) {
    const MemberRoute route = ctx.Registry().Route(mimeType, ctx.depth);
    const Source member = Source::Buffer(name, data, static_cast<int64_t>(data.size()), mimeType);
    if (ctx.Registry().Find(mimeType).family == ExtractorFamily::Archive)
        return route.extractor.Run(member, ctx.At(route.depth));
    return route.extractor.Run(member, ctx.At(route.depth).Whole());
}

void PlainWalkText::Deliver(std::string_view text, const ExtractContext& ctx) {
    if (!ctx.Send(text)) text_.append(text);
}

void PlainWalkText::AddMember(std::string_view name, std::string_view data,
                              const ExtractContext& ctx, std::string_view type) {
    if (ctx.Stopped()) return;
    const std::string identified = type.empty() ? IdentifyFromBuffer(data).mimeType : "";
    if (type.empty()) type = identified;
    TextResult r = ExtractRoutedBuffer(name, data, type, ctx);
    Deliver(r.text, ctx);
    // A keyword check (a sink in force) also searches the bytes of a member whose
    // reader refused them, and all of an XML or JSON member, its escapes decoded.
    if (!r.refused && !EscapeSyntaxOf(TrimSpace(type))) return;
    if (!ctx.Searching()) return;
    if (r.refused) DebugPrint(kRefusedSearchedRaw, name);
    MemorySource raw(data);
    auto bytes = SearchedBytes::Over(raw, type);
    if (!bytes) {  // a character set iconv does not know: the bytes as they are
        ctx.Send(data);
        return;
    }
    std::string piece(std::min(kTextChunkSize, data.size()), '\0');
    while (!ctx.Stopped()) {
        auto got = (*bytes)->Read(piece.data(), piece.size());
        if (!got || *got == 0) break;
        ctx.Send(std::string_view(piece.data(), *got));
    }
}

MemberStep PlainWalkText::AddMember(std::string_view name, ByteSource& member, int64_t sizeHint,
                                    const ExtractContext& ctx, const MemberOptions& options) {
    MemberStep step;
    if (ctx.Stopped()) return step;
    MemberLimiter limited(member, ctx);
    // One byte past the sniff window tells whether the content goes on.
    MemberBytes head;
    if (!head.Reserve(kSniffWindow + 1)) {
        step.readError = Error("out of memory");
        return step;
    }
    while (head.Size() <= kSniffWindow) {
        auto got = limited.Read(head.End(), kSniffWindow + 1 - head.Size());
        if (!got) {
            step.readError = std::move(got.error());
            return step;
        }
        if (*got == 0) break;
        head.Grow(*got);
    }
    step.empty = head.Empty();
    if (step.empty && options.skipEmpty) return step;
    if (!options.partType.empty()) {
        HoldOrSearch(name, limited, head, sizeHint, options.partType, options.partType, ctx, step);
        return step;
    }
    const Identification id = IdentifyFromBuffer(head.View());
    const std::string_view type = TrimSpace(id.mimeType);
    // A package's images are read only by a check that recognises them.
    if (options.skipImages && !ctx.RecognisingImages() &&
        ctx.Registry().Find(type).family == ExtractorFamily::Image)
        return step;
    // Plain text flows through in pieces, turned into UTF-8 from any other set.
    if (type.starts_with(mime::kTextPrefix) && head.Size() > kSniffWindow) {
        ReplaySource raw(head.View(), limited);
        if (auto text = SearchedBytes::Over(raw, type)) {
            Announce("text", SourceKind::Buffer);
            std::string piece(kTextChunkSize, '\0');
            // Without a sink the text is kept, within the bound on what is held whole.
            size_t room = static_cast<size_t>(kMaxHeldWhole);
            while (!ctx.Stopped()) {
                auto got = (*text)->Read(piece.data(), piece.size());
                if (!got) {
                    step.readError = std::move(got.error());
                    break;
                }
                if (*got == 0) break;
                const std::string_view chunk(piece.data(), *got);
                if (ctx.Send(chunk)) continue;
                if (chunk.size() > room) {
                    text_.append(Utf8Prefix(chunk, room));
                    NoteHeldWholeCut(ctx);
                    break;
                }
                text_.append(chunk);
                room -= chunk.size();
            }
            return step;
        }
    }
    // A tar stream (what a .tar.gz holds) is walked as it is read, never held whole;
    // its own walk limits its members.
    if (type == mime::kTar) {
        MemberLimiter rest(member, ctx, false);
        ReplaySource replay(head.View(), rest);
        const MemberRoute route = ctx.Registry().Route(id.mimeType, ctx.depth);
        const TextResult r = route.extractor.Run(
            Source::Stream(name, replay, sizeHint, id.mimeType), ctx.At(route.depth));
        Deliver(r.text, ctx);
        step.readError = replay.ReadError();
        return step;
    }
    // Content no extractor takes is not worth reading to its end, unless it may be a
    // self-extracting ZIP: a program (a Windows or ELF executable) ending with a ZIP
    // directory.
    if (ctx.Registry().Find(id.mimeType).family == ExtractorFamily::Unknown) {
        const std::string_view bytes = head.View();
        const bool program = bytes.starts_with("MZ") || bytes.starts_with("\177ELF");
        if (type == mime::kOctetStream && program && head.Size() > kSniffWindow) {
            auto ended = AppendUpTo(limited, head, kMaxSelfExtractingBytes);
            if (!ended) {
                step.readError = std::move(ended.error());
                return step;
            }
            if (*ended && IdentifyFromBuffer(head.View()).mimeType == mime::kZip) {
                AddMember(name, head.View(), ctx, mime::kZip);
                return step;
            }
            if (!*ended)
                ctx.NoteUnread(Unread::UnknownContent,
                               "a program too large to search for a ZIP directory");
        }
        AddMember(name, head.View().substr(0, kSniffWindow + 1), ctx);
        return step;
    }
    HoldOrSearch(name, limited, head, sizeHint, id.mimeType, {}, ctx, step);
    return step;
}

void PlainWalkText::HoldOrSearch(std::string_view name, ByteSource& limited, MemberBytes& head,
                                 int64_t sizeHint, std::string_view type, std::string_view partType,
                                 const ExtractContext& ctx, MemberStep& step) {
    const TextExtractor& reader = ctx.Registry().Find(type).extractor;
    const bool streams = ctx.Searching() && reader.StreamsSearch();
    // A header that announces more than the bound, or a kind the check always reads
    // as a stream: searched as it arrives, none of it held. Headers can lie, so what
    // is read whole is bounded all the same.
    bool past = streams && (reader.SearchedAsStreamAtAnySize() || sizeHint > kMaxHeldWhole);
    if (!past) {
        auto ended = AppendUpTo(limited, head, static_cast<size_t>(kMaxHeldWhole));
        if (!ended) {
            step.readError = std::move(ended.error());
            return;
        }
        past = !*ended;
    }
    if (!past) {
        AddMember(name, head.View(), ctx, partType);
        return;
    }
    if (streams) {
        if (!reader.SearchedAsStreamAtAnySize()) DebugPrint(kSearchedAsStream, name);
        ReplaySource bytes(head.View(), limited);
        if (auto searched = reader.SearchInPieces(bytes, type, ctx); !searched)
            step.readError = std::move(searched.error());
        return;
    }
    head.Cut(static_cast<size_t>(kMaxHeldWhole));
    NoteHeldWholeCut(ctx);
    AddMember(name, head.View(), ctx, partType);
}

}  // namespace dlp::doctotext::compress
