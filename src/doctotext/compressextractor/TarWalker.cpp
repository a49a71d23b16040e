/*
 * Walks a tar stream read straight from a file or a buffer, without loading a file whole first.
 * The plain walk gathers member text, while the handler walk passes its reader to a member loop
 * that can also start from a header already read. Both pass over entries with a pax header and
 * whatever is not a regular file. The input object owns the source the reader pulls from, so it
 * has to outlive the reader.
 */
#include "doctotext/compressextractor/DepthLimit.hpp"
#include "doctotext/compressextractor/ExtractTextWithCallback.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/compressextractor/MemberDispatch.hpp"
#include "doctotext/compressextractor/PieceSink.hpp"
#include "doctotext/compressextractor/Walkers.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext::compress {
namespace {

constexpr std::string_view kPaxIgnored = "[tar] Ignore the pax sub file!";

// Type flag '0': a regular file that is not a hard link to an earlier entry.
bool IsRegularFile(archive_entry* e) {
    // libarchive can report a hard link with the regular file type, so the type alone would let
    // through entries that only point to an earlier one.
    return archive_entry_filetype(e) == AE_IFREG && archive_entry_hardlink(e) == nullptr;
}

// The next header, or nothing after the end or error message.
std::optional<archive_entry*> NextTarEntry(ArchiveReader& tar) {
    ArchiveReader::Next next = tar.NextHeader();
    if (next.step == ArchiveReader::Step::Entry) return next.entry;
    if (next.step == ArchiveReader::Step::End) DebugPrint("[tar] End reading sub file:", next.error);
    else DebugPrint("[tar] Error reading sub file:", next.error);
    return std::nullopt;
}

// The tar stream of a walk: the file or the buffer as a byte source.
struct TarInput {
    std::optional<FileSource> fileSource;
    std::optional<MemorySource> memory;
    // Points into one of the two optionals above, so a filled TarInput must not be copied or
    // moved.
    ByteSource* source = nullptr;
};

// Fills the caller's object in place, which keeps the source pointer valid; on false the pointer
// is still null.
bool OpenTarInput(const WalkInput& in, TarInput& out) {
    if (!in.isFile) {
        out.memory.emplace(in.Bytes());
        out.source = &*out.memory;
        return true;
    }
    auto f = OpenFile::Open(in.name);
    if (!f) {
        DebugPrint("Error opening tar file:", f.error());
        return false;
    }
    out.fileSource.emplace(std::move(*f));
    out.source = &*out.fileSource;
    return true;
}

}  // namespace

TextResult TarPlainWalk(const WalkInput& in, int depth) {
    if (DepthExceeded(depth, kTarDepthMessage)) return {};
    BudgetScope budget;
    Stopwatch clock;
    TarInput input;
    if (!OpenTarInput(in, input)) return {};
    PlainWalkText out;
    auto tar = ArchiveReader::OverSource(ArchiveFormat::Tar, *input.source);
    if (!tar) {
        DebugPrint("[tar] Error reading sub file:", tar.error());
        // Unlike a failed depth check or file open, a reader that cannot be made still reports the
        // elapsed time.
        return {"", clock.Elapsed()};
    }
    while (!BudgetExhausted() && !PiecesStopped()) {
        auto e = NextTarEntry(*tar);
        if (!e) break;
        // Passes over the entry itself, with its data, not just the extra header.
        if (tar->EntryHasPaxHeader()) {
            DebugPrint(kPaxIgnored);
            continue;
        }
        if (!IsRegularFile(*e)) continue;
        const MemberStep step = out.AddMember(in.name, tar->Data(), archive_entry_size(*e), depth);
        if (step.readError) {
            DebugPrint("[tar] Error reading content of sub file:", *step.readError);
            break;
        }
    }
    return {std::move(out.Text()), clock.Elapsed()};
}

// A caller that has already read a header passes it as first, so that member is not lost. It must
// be an entry step, since its pointer is used without a check. The budget scope is the caller's:
// this loop opens none.
int TarMemberLoop(ArchiveReader& tar, std::optional<ArchiveReader::Next> first,
                  std::string_view name, int depth, Handler h) {
    while (!BudgetExhausted()) {
        std::optional<archive_entry*> e;
        if (first) {
            e = first->entry;
            // Cleared after one use, so later rounds read new headers instead of repeating this
            // entry.
            first.reset();
        } else {
            e = NextTarEntry(tar);
        }
        // The end of the archive and a header error both give 0, as does an exhausted budget; only
        // the handler path yields another status.
        if (!e) return 0;
        if (tar.EntryHasPaxHeader()) {
            DebugPrint(kPaxIgnored);
            continue;
        }
        if (!IsRegularFile(*e)) continue;
        if (FilterExcludeFilepath(EntryPath(*e))) continue;
        if (FilterExcludeFilesize("", archive_entry_size(*e))) continue;
        const int status = ExtractTextWithCallback(name, tar.Data(), depth, h.fn, h.context);
        if (status != 0) return status;
    }
    return 0;
}

CallbackResult TarHandlerWalk(const WalkInput& in, int depth, Handler h) {
    if (DepthExceeded(depth, kTarDepthMessage)) return {};
    BudgetScope budget;
    Stopwatch clock;
    TarInput input;
    if (!OpenTarInput(in, input)) return {};
    auto tar = ArchiveReader::OverSource(ArchiveFormat::Tar, *input.source);
    if (!tar) {
        DebugPrint("[tar] Error reading sub file:", tar.error());
        return {0, "", clock.Elapsed()};
    }
    const int status = TarMemberLoop(*tar, std::nullopt, in.name, depth, h);
    return {status, "", clock.Elapsed()};
}

}  // namespace dlp::doctotext::compress
