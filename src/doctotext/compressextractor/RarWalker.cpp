/*
 * Walks a RAR archive held in memory, either gathering the members' text or passing each member to
 * a handler. Both walks check the depth, open a budget scope, load the bytes, open a reader over
 * them and run one shared loop whose callback decides when to end. The reader works on the loaded
 * bytes, so the archive must outlive it. A failed depth check, load or open gives a default
 * result; a failure inside the loop keeps what came before it.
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

// Each member in archive order until onMember answers true; only regular files
// are members (directories, links, fifos, sockets and devices are passed over).
template <class OnMember>
void ForEachRarMember(ArchiveReader& sz, OnMember&& onMember) {
    // Tested before each header, so a limit reached or a sink stopped during one member takes
    // effect before the next is looked at.
    while (!BudgetExhausted() && !PiecesStopped()) {
        ArchiveReader::Next next = sz.NextHeader();
        if (next.step == ArchiveReader::Step::End) {
            DebugPrint("[rar] End reading sub file:", next.error);
            return;
        }
        // A failed header ends the walk, even one reported as a skip: members behind it are not
        // tried.
        if (next.step != ArchiveReader::Step::Entry) {
            DebugPrint("[rar] Error reading sub file:", next.error);
            return;
        }
        if (archive_entry_filetype(next.entry) != AE_IFREG) continue;
        if (onMember(next.entry)) return;
    }
}

std::optional<ArchiveReader> OpenRar(const InMemoryArchive& a) {
    auto r = ArchiveReader::OverBuffer(ArchiveFormat::Rar, a.bytes);
    if (!r) {
        DebugPrint("Failed to create rar reader:", r.error());
        return std::nullopt;
    }
    return std::move(*r);
}

// The size argument is not used: a buffer is read whole.
WalkInput WholeBuffer(WalkInput in) {
    in.size = -1;
    return in;
}

}  // namespace

TextResult RarPlainWalk(const WalkInput& in, int depth) {
    if (DepthExceeded(depth, kRarDepthMessage)) return {};
    BudgetScope budget;
    Stopwatch clock;
    auto archive = LoadArchive(WholeBuffer(in), "rar");
    if (!archive) return {};
    auto sz = OpenRar(*archive);
    if (!sz) return {};
    PlainWalkText out;
    ForEachRarMember(*sz, [&](archive_entry* e) {
        const MemberStep step = out.AddMember(in.name, sz->Data(), archive_entry_size(e), depth);
        // False goes on to the next member; a read error ends the walk, but text gathered so far
        // is still returned.
        if (!step.readError) return false;
        DebugPrint("[rar] Error reading content of sub file:", *step.readError);
        return true;
    });
    return {std::move(out.Text()), clock.Elapsed()};
}

CallbackResult RarHandlerWalk(const WalkInput& in, int depth, Handler h) {
    if (DepthExceeded(depth, kRarDepthMessage)) return {};
    BudgetScope budget;
    Stopwatch clock;
    auto archive = LoadArchive(WholeBuffer(in), "rar");
    if (!archive) return {};
    auto sz = OpenRar(*archive);
    if (!sz) return {};
    int status = 0;
    ForEachRarMember(*sz, [&](archive_entry* e) {
        // The filters need only the header, so an excluded member is passed over without its data
        // being extracted.
        if (FilterExcludeFilepath(EntryPath(e))) return false;
        if (FilterExcludeFilesize("", archive_entry_size(e))) return false;
        status = ExtractTextWithCallback(in.name, sz->Data(), depth, h.fn, h.context);
        // The first non-zero status ends the loop and becomes the walk's result; with none, the
        // status stays 0.
        return status != 0;
    });
    return {status, "", clock.Elapsed()};
}

}  // namespace dlp::doctotext::compress
