/*
 * Walks a 7z archive held in memory, joining member text in the plain walk and feeding a handler
 * in the other. Each walk loads the input, opens a reader over those bytes and gives the shared
 * loop a callback that returns true to end it. Header failures and member read errors end a walk
 * early without discarding its earlier results. The loaded archive is declared before the reader,
 * so it is destroyed after it.
 */
#include "doctotext/compressextractor/DepthLimit.hpp"
#include "doctotext/compressextractor/ExtractTextWithCallback.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/compressextractor/InMemoryArchive.hpp"
#include "doctotext/compressextractor/MemberDispatch.hpp"
#include "doctotext/compressextractor/PieceSink.hpp"
#include "doctotext/compressextractor/Walkers.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext::compress {
namespace {

// Each member in archive order until onMember answers true; directories and
// zero-length entries (empty streams and empty files) are passed over.
template <class OnMember>
void ForEach7zMember(ArchiveReader& sz, OnMember&& onMember) {
    while (!BudgetExhausted() && !PiecesStopped()) {
        ArchiveReader::Next next = sz.NextHeader();
        if (next.step == ArchiveReader::Step::End) {
            DebugPrint("[7z] End reading sub file:", next.error);
            return;
        }
        // A skipped header counts as a failure here too, so the loop does not try to resume behind
        // it.
        if (next.step != ArchiveReader::Step::Entry) {
            DebugPrint("[7z] Error reading sub file:", next.error);
            return;
        }
        // Only directories are ruled out by type; a link or other special entry still reaches the
        // callback unless its size is set to 0.
        if (archive_entry_filetype(next.entry) == AE_IFDIR) continue;
        // libarchive gives 0 for a size that is not set, so the set flag is tested first; without
        // it, a member of unknown length would be dropped as empty.
        if (archive_entry_size_is_set(next.entry) && archive_entry_size(next.entry) == 0) continue;
        if (onMember(next.entry)) return;
    }
}

std::optional<ArchiveReader> Open7z(const InMemoryArchive& a) {
    auto r = ArchiveReader::OverBuffer(ArchiveFormat::SevenZip, a.bytes);
    if (!r) {
        DebugPrint("Failed to create 7z reader:", r.error());
        return std::nullopt;
    }
    return std::move(*r);
}

}  // namespace

TextResult SevenZipPlainWalk(const WalkInput& in, int depth) {
    if (DepthExceeded(depth, k7zDepthMessage)) return {};
    BudgetScope budget;
    Stopwatch clock;
    auto archive = LoadArchive(in, "7z");
    if (!archive) return {};
    auto sz = Open7z(*archive);
    if (!sz) return {};
    PlainWalkText out;
    ForEach7zMember(*sz, [&](archive_entry* e) {
        const MemberStep step = out.AddMember(in.name, sz->Data(), archive_entry_size(e), depth);
        // An empty or unsupported member without a read error does not end the walk.
        if (!step.readError) return false;
        DebugPrint("[7z] Error reading content of sub file:", *step.readError);
        return true;
    });
    return {std::move(out.Text()), clock.Elapsed()};
}

CallbackResult SevenZipHandlerWalk(const WalkInput& in, int depth, Handler h) {
    if (DepthExceeded(depth, k7zDepthMessage)) return {};
    BudgetScope budget;
    Stopwatch clock;
    auto archive = LoadArchive(in, "7z");
    if (!archive) return {};
    auto sz = Open7z(*archive);
    if (!sz) return {};
    int status = 0;
    ForEach7zMember(*sz, [&](archive_entry* e) {
        // The path is the only filter applied here; no size filter runs before extraction.
        if (FilterExcludeFilepath(EntryPath(e))) return false;
        status = ExtractTextWithCallback(in.name, sz->Data(), depth, h.fn, h.context);
        // For example, statuses 0, 0, 5 end the loop at the third member, and the walk returns 5.
        return status != 0;
    });
    return {status, "", clock.Elapsed()};
}

}  // namespace dlp::doctotext::compress
