#pragma once
// The one walk over an archive's members, shared by every format. A format is a
// WalkSpec: how its input is opened, what its messages say, which entries are
// members, and what a failed header or a failed read means. The plain walk reads
// every member and joins (or hands to the piece sink) their texts; the handler
// walk filters the members and streams each one to the handler.
#include <optional>
#include <string_view>

#include "doctotext/compressextractor/ArchiveReader.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

// How a format's input reaches libarchive.
enum class ArchiveInput {
    Descriptor,  // a file through its descriptor, seekable (ZIP's central directory)
    Stream,      // a byte stream read front to back (tar)
    Whole,       // the whole archive in memory first (7z, RAR)
};

struct WalkSpec {
    ArchiveFormat format = ArchiveFormat::Zip;
    ArchiveInput input = ArchiveInput::Stream;
    // Whole input only: a buffer is read whole, whatever the size argument says.
    bool wholeIgnoresSize = false;

    // The file cannot be opened (plain walk, handler walk) or read whole.
    std::string_view openFailed = {};
    std::string_view openFailedHandler = {};
    std::string_view readFailed = {};
    // The reader cannot be created; timed: the results still carry the elapsed text.
    std::string_view readerFailed = {};
    bool readerFailureTimed = false;

    // Headers. Tolerant: a failed header is reported and passed over (at most
    // kMaxFailedEntriesInARow in a row; a fatal one ends the walk) and the end is
    // silent. Otherwise the end and a failed header both end the walk, each with
    // its message.
    bool tolerantHeaders = false;
    std::string_view headerEnd = {};
    std::string_view headerFailed = {};

    // Whether an entry is a member (may print why not).
    bool (*isMember)(ArchiveReader& reader, archive_entry* entry) = nullptr;

    // Plain walk. skipEmpty: empty members are passed over with a message. A
    // failed read is reported with contentFailed and the member noted as not read;
    // it ends the walk when stopOnReadError, else the walk reads the next member.
    // skipImages: members whose content is an image are not read further.
    bool skipEmpty = false;
    bool skipImages = false;
    bool stopOnReadError = true;
    std::string_view contentFailed = {};

    // Handler walk: whether the member size filter applies (the path filter
    // always does).
    bool filterSize = true;
};

// Bounds a walk's loop over entries that fail one after another.
inline constexpr int kMaxFailedEntriesInARow = 1000;

TextResult PlainWalk(const WalkSpec& spec, const Source& source, const ExtractContext& ctx);
CallbackResult HandlerWalk(const WalkSpec& spec, const Source& source, const ExtractContext& ctx,
                           const Handler& handler);

// The handler walk's member loop over a reader already open, possibly with the
// first header already read (a tar stream inside gzip). Returns the first nonzero
// member status, or 0. name is the outermost file's.
int HandlerMembers(const WalkSpec& spec, ArchiveReader& reader,
                   std::optional<ArchiveReader::Next> first, std::string_view name,
                   const ExtractContext& ctx, const Handler& handler);

// The entry's path as stored in the archive (empty when it has none).
std::string_view EntryPath(archive_entry* e);

}  // namespace dlp::doctotext::compress
