#include "doctotext/compressextractor/ArchiveWalk.hpp"

#include "doctotext/compressextractor/ExtractTextWithCallback.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/compressextractor/MemberDispatch.hpp"
#include "doctotext/compressextractor/MemberPrefetch.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext::compress {
namespace {

constexpr std::string_view kEmptyMember = "No content readed from sub file.";

// What the reader reads from; it must outlive the reader.
struct Inputs {
    std::optional<FileSource> file;
    std::optional<MemorySource> memory;
    std::optional<HeldBytes> held;
    // Stays -1 for buffers and streams, which tells MemberSource not to inflate ahead.
    int descriptor = -1;  // the opened file, owned by the reader
};

// The reader over the source, or nothing when the input could not be opened (after
// openFailed or spec.readFailed with the error).
std::optional<Result<ArchiveReader>> OpenReader(const WalkSpec& spec, const Source& source,
                                                std::string_view openFailed, Inputs& in,
                                                const ExtractContext& ctx) {
    switch (spec.input) {
        case ArchiveInput::Descriptor: {
            if (!source.isFile) return ArchiveReader::OverBuffer(spec.format, source.Bytes());
            auto fd = OpenSourceFile(source);
            if (!fd) {
                ctx.Fail(Unread::CannotRead, openFailed, fd.error());
                return std::nullopt;
            }
            in.descriptor = fd->get();
            return ArchiveReader::OverFile(spec.format, std::move(*fd));
        }
        case ArchiveInput::Stream: {
            ByteSource* bytes = source.stream;  // read as it arrives
            if (!bytes && source.isFile) {
                auto f = OpenFile::Open(source);
                if (!f) {
                    ctx.Fail(Unread::CannotRead, openFailed, f.error());
                    return std::nullopt;
                }
                bytes = &in.file.emplace(std::move(*f));
            } else if (!bytes) {
                bytes = &in.memory.emplace(source.Bytes());
            }
            return ArchiveReader::OverSource(spec.format, *bytes);
        }
        case ArchiveInput::Whole: {
            Source whole = source;
            if (!spec.wholeIgnoresSize) whole.buffer = source.Bytes();
            in.held = HoldWhole(whole, openFailed, spec.readFailed, ctx);
            if (!in.held) return std::nullopt;
            return ArchiveReader::OverBuffer(spec.format, in.held->View());
        }
    }
    return std::nullopt;
}

// The reader of a walk, or nothing after the message that says why; timed tells
// whether the walk's results still carry the elapsed text (a reader that could
// not be created over an opened tar input).
std::optional<ArchiveReader> StartWalk(const WalkSpec& spec, const Source& source,
                                       std::string_view openFailed, Inputs& in, bool& timed,
                                       const ExtractContext& ctx) {
    auto reader = OpenReader(spec, source, openFailed, in, ctx);
    if (!reader) return std::nullopt;
    if (!*reader) {
        ctx.Fail(Unread::Refused, spec.readerFailed, reader->error());
        timed = spec.readerFailureTimed;
        return std::nullopt;
    }
    return std::move(**reader);
}

// Where the walk reads a member's data: from the reader, or from the workers
// inflating ahead when the input is a file of a format that allows it.
class MemberSource {
  public:
    MemberSource(const WalkSpec& spec, ArchiveReader& reader, const Inputs& in) : reader_(reader) {
        if (in.descriptor >= 0 && spec.format == ArchiveFormat::Zip)
            ahead_ = MemberPrefetch::Start(spec.format, in.descriptor);
    }
    explicit MemberSource(ArchiveReader& reader) : reader_(reader) {}

    ByteSource& Data(int64_t ordinal) { return ahead_ ? ahead_->Data(ordinal) : reader_.Data(); }
    void Done(int64_t ordinal) {
        if (ahead_) ahead_->Done(ordinal);
    }

  private:
    ArchiveReader& reader_;
    std::unique_ptr<MemberPrefetch> ahead_;
};

// Each member in archive order until onMember(entry, data, memberCtx) answers true,
// starting with first when a header was already read. Encrypted members are noted
// and passed over.
template <class OnMember>
void ForEachMember(const WalkSpec& spec, ArchiveReader& reader, MemberSource& members,
                   std::optional<ArchiveReader::Next> first, const ExtractContext& ctx,
                   OnMember&& onMember) {
    int failedInARow = 0;
    int64_t ordinal = -1;
    while (!ctx.Stopped()) {
        ArchiveReader::Next next = first ? std::move(*first) : reader.NextHeader();
        first.reset();
        if (next.step == ArchiveReader::Step::End) {
            if (!spec.tolerantHeaders) DebugPrint(spec.headerEnd, next.error);
            return;
        }
        if (next.step != ArchiveReader::Step::Entry) {
            ctx.Fail(Unread::Refused, spec.headerFailed, next.error);
            if (!spec.tolerantHeaders || next.step == ArchiveReader::Step::Fatal ||
                ++failedInARow > kMaxFailedEntriesInARow)
                return;
            continue;
        }
        failedInARow = 0;
        if (BudgetExhausted(ctx)) {  // a member is left that the budget does not allow
            ctx.run->NoteUnread(Unread::TotalLimit, {});
            return;
        }
        ++ordinal;
        bool stop = false;
        if (spec.isMember(reader, next.entry)) {
            const std::string where = MemberWhere(ctx.where, EntryPath(next.entry));
            const ExtractContext member = ctx.Member(where);
            if (archive_entry_is_data_encrypted(next.entry))
                member.NoteUnread(Unread::Encrypted);
            else
                stop = onMember(next.entry, members.Data(ordinal), member);
        }
        members.Done(ordinal);
        if (stop) return;
    }
}

}  // namespace

// Falls back to the UTF-8 form because archive_entry_pathname can give null for a name it cannot
// express in the current locale. The view points into the entry and lasts until the next header is
// read; it is empty when both forms are null.
std::string_view EntryPath(archive_entry* e) {
    const char* p = archive_entry_pathname(e);
    if (!p) p = archive_entry_pathname_utf8(e);
    return p ? std::string_view(p) : std::string_view();
}

TextResult PlainWalk(const WalkSpec& spec, const Source& source, const ExtractContext& ctx) {
    Stopwatch clock;
    Inputs in;
    bool timed = false;
    auto reader = StartWalk(spec, source, spec.openFailed, in, timed, ctx);
    if (!reader) return timed ? TextResult{"", clock.Elapsed()} : TextResult{};
    MemberSource members(spec, *reader, in);
    PlainWalkText out;
    ForEachMember(
        spec, *reader, members, std::nullopt, ctx,
        [&](archive_entry* e, ByteSource& data, const ExtractContext& member) {
            const MemberStep step = out.AddMember(
                source.name, data, archive_entry_size(e), member,
                {spec.skipEmpty, spec.skipImages, PackagePartType(source.mimeType, EntryPath(e))});
            if (step.readError) {
                member.Fail(Unread::Refused, spec.contentFailed, *step.readError);
                return spec.stopOnReadError;
            }
            if (step.empty && spec.skipEmpty) DebugPrint(kEmptyMember);
            return false;
        });
    return {std::move(out.Text()), clock.Elapsed()};
}

namespace {

int HandlerMembers(const WalkSpec& spec, ArchiveReader& reader, MemberSource& members,
                   std::optional<ArchiveReader::Next> first, std::string_view name,
                   std::string_view packageType, const ExtractContext& ctx,
                   const Handler& handler) {
    int status = 0;
    ForEachMember(spec, reader, members, std::move(first), ctx,
                  [&](archive_entry* e, ByteSource& data, const ExtractContext& member) {
                      if (FilterExcludeFilepath(EntryPath(e))) return false;
                      if (spec.filterSize && FilterExcludeFilesize("", archive_entry_size(e)))
                          return false;
                      status = ExtractTextWithCallback(name, data, member, handler,
                                                       PackagePartType(packageType, EntryPath(e)));
                      return status != 0;
                  });
    return status;
}

}  // namespace

// For a reader the caller has opened, perhaps with its first header already read. No descriptor is
// known here, so members are read through the reader itself, and the package type is left empty.
int HandlerMembers(const WalkSpec& spec, ArchiveReader& reader,
                   std::optional<ArchiveReader::Next> first, std::string_view name,
                   const ExtractContext& ctx, const Handler& handler) {
    MemberSource members(reader);
    return HandlerMembers(spec, reader, members, std::move(first), name, {}, ctx, handler);
}

CallbackResult HandlerWalk(const WalkSpec& spec, const Source& source, const ExtractContext& ctx,
                           const Handler& handler) {
    Stopwatch clock;
    Inputs in;
    bool timed = false;
    auto reader = StartWalk(spec, source, spec.openFailedHandler, in, timed, ctx);
    if (!reader) return timed ? CallbackResult{0, "", clock.Elapsed()} : CallbackResult{};
    MemberSource members(spec, *reader, in);
    const int status = HandlerMembers(spec, *reader, members, std::nullopt, source.name,
                                      source.mimeType, ctx, handler);
    return {status, "", clock.Elapsed()};
}

}  // namespace dlp::doctotext::compress
