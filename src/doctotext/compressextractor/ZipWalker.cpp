/*
 * Walks a ZIP archive's entries in one of two ways: ZipPlainWalk joins the members' texts, and
 * ZipHandlerWalk filters the members and streams them to a handler. Both check the depth, open the
 * file or buffer through OpenZip and let ForEachEntry drive the loop with a lambda per entry. The
 * lambda's return value decides whether the loop goes on. An archive that cannot be opened gives a
 * default result and a debug message, not an error.
 */
#include <fcntl.h>

#include <cerrno>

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

Result<int> OpenForReading(std::string_view path) {
    // Copied to a string because open needs a terminating NUL, which a string_view does not
    // promise.
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(Error::FromErrno(errno, "open", path));
    return fd;
}

// For a buffer walk fd is unused and stays -1.
Result<ArchiveReader> OpenZip(const WalkInput& in, int fd) {
    return in.isFile ? ArchiveReader::OverFile(ArchiveFormat::Zip, fd)
                     : ArchiveReader::OverBuffer(ArchiveFormat::Zip, in.Bytes());
}

// Walks the entries: each regular entry goes to onEntry (which answers whether
// to stop); failed entries are reported and passed over.
template <class OnEntry>
void ForEachEntry(ArchiveReader& zip, OnEntry&& onEntry) {
    int failedInARow = 0;
    // Both conditions are asked before the next header is read, so a stop takes effect between
    // entries.
    while (!BudgetExhausted() && !PiecesStopped()) {
        ArchiveReader::Next next = zip.NextHeader();
        if (next.step == ArchiveReader::Step::End) return;
        if (next.step != ArchiveReader::Step::Entry) {
            DebugPrint("Error opening of sub file:", next.error);
            // The count is raised before it is compared, so with the limit of 1000 the 1001st
            // failure in a row ends the walk. A fatal step ends it at once.
            if (next.step == ArchiveReader::Step::Fatal || ++failedInARow > kMaxFailedEntriesInARow)
                return;
            continue;
        }
        // Reset by directories too, as they are headers that were read successfully.
        failedInARow = 0;
        if (archive_entry_filetype(next.entry) == AE_IFDIR) continue;
        if (onEntry(next.entry)) return;
    }
}

}  // namespace

std::string_view EntryPath(archive_entry* e) {
    // libarchive returns null when the name cannot be converted to the current locale, hence the
    // second try as UTF-8. The view points into the entry's storage and must not outlive it.
    const char* p = archive_entry_pathname(e);
    if (!p) p = archive_entry_pathname_utf8(e);
    return p ? std::string_view(p) : std::string_view();
}

TextResult ZipPlainWalk(const WalkInput& in, int depth) {
    if (DepthExceeded(depth, kZipDepthMessage)) return {};
    // Set up before the loop, as ForEachEntry asks BudgetExhausted on each round.
    BudgetScope budget;
    Stopwatch clock;
    int fd = -1;
    if (in.isFile) {
        auto opened = OpenForReading(in.name);
        if (!opened) {
            DebugPrint("Error creating zip reader:", opened.error());
            return {};
        }
        fd = *opened;
    }
    auto zip = OpenZip(in, fd);
    if (!zip) {
        DebugPrint("Error creating zip reader:", zip.error());
        return {};
    }
    PlainWalkText out;
    ForEachEntry(*zip, [&](archive_entry* e) {
        const MemberStep step =
            out.AddMember(in.name, zip->Data(), archive_entry_size(e), depth, true);
        if (step.readError) DebugPrint("Error reading content of sub file:", *step.readError);
        else if (step.empty) DebugPrint("No content readed from sub file.");
        // A member that is empty or fails to read does not stop the plain walk; the text gathered
        // so far is kept.
        return false;
    });
    return {std::move(out.Text()), clock.Elapsed()};
}

CallbackResult ZipHandlerWalk(const WalkInput& in, int depth, Handler h) {
    if (DepthExceeded(depth, kZipDepthMessage)) return {};
    BudgetScope budget;
    Stopwatch clock;
    int fd = -1;
    if (in.isFile) {
        auto opened = OpenForReading(in.name);
        if (!opened) {
            DebugPrint("Error opening zip file:", opened.error());
            return {};
        }
        fd = *opened;
    }
    auto zip = OpenZip(in, fd);
    if (!zip) {
        DebugPrint("Error creating zip reader:", zip.error());
        return {};
    }
    int status = 0;
    ForEachEntry(*zip, [&](archive_entry* e) {
        // Returning false here means go on to the next entry. The filters run first, so an
        // excluded member's data is not passed to extraction.
        if (FilterExcludeFilepath(EntryPath(e))) return false;
        if (FilterExcludeFilesize("", archive_entry_size(e))) return false;
        status = ExtractTextWithCallback(in.name, zip->Data(), depth, h.fn, h.context);
        // The first nonzero status ends the walk and is what the caller gets: with member results
        // 0, 0, 5 the result is 5 and a fourth member is not looked at.
        return status != 0;
    });
    // The text is empty because the handler has received it piece by piece.
    return {status, "", clock.Elapsed()};
}

}  // namespace dlp::doctotext::compress
