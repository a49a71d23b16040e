#include "doctotext/compressextractor/ArchiveExtractors.hpp"

#include <cctype>
#include <string>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::compress {
namespace {

bool NotDirectory(ArchiveReader&, archive_entry* e) {
    return archive_entry_filetype(e) != AE_IFDIR;
}

// Empty streams and empty files of a 7z archive are passed over too.
bool NeitherDirectoryNorEmpty(ArchiveReader&, archive_entry* e) {
    return archive_entry_filetype(e) != AE_IFDIR &&
           !(archive_entry_size_is_set(e) && archive_entry_size(e) == 0);
}

// Links, fifos, sockets and devices are no members.
bool RegularFile(ArchiveReader&, archive_entry* e) {
    return archive_entry_filetype(e) == AE_IFREG;
}

// Type flag '0' only: a regular file that is not a hard link to an earlier entry. An
// entry introduced by PAX headers (what Python's tarfile and bsdtar write for a non-ASCII
// or long name) is a member like any other: its name and size come from those headers.
bool TarMember(ArchiveReader&, archive_entry* e) {
    return archive_entry_filetype(e) == AE_IFREG && archive_entry_hardlink(e) == nullptr;
}

const WalkSpec kZipWalk{
    .format = ArchiveFormat::Zip,
    .input = ArchiveInput::Descriptor,
    .openFailed = "Error creating zip reader:",
    .openFailedHandler = "Error opening zip file:",
    .readerFailed = "Error creating zip reader:",
    .tolerantHeaders = true,
    .headerFailed = "Error opening of sub file:",
    .isMember = NotDirectory,
    .skipEmpty = true,
    .stopOnReadError = false,
    .contentFailed = "Error reading content of sub file:",
};

// Every member of an Office Open XML package but its XML parts (which the
// document's reader reads) and the images it shows.
bool NotAnXmlPart(ArchiveReader& reader, archive_entry* e) {
    if (!NotDirectory(reader, e)) return false;
    std::string name(EntryPath(e));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !name.ends_with(".xml") && !name.ends_with(".rels");
}

const WalkSpec kPackageMembersWalk = [] {
    WalkSpec spec = kZipWalk;
    spec.isMember = NotAnXmlPart;
    spec.skipImages = true;
    return spec;
}();

const WalkSpec k7zWalk{
    .format = ArchiveFormat::SevenZip,
    .input = ArchiveInput::Whole,
    .openFailed = "Error opening 7z file:",
    .openFailedHandler = "Error opening 7z file:",
    .readFailed = "Error reading 7z file:",
    .readerFailed = "Failed to create 7z reader:",
    .headerEnd = "[7z] End reading sub file:",
    .headerFailed = "[7z] Error reading sub file:",
    .isMember = NeitherDirectoryNorEmpty,
    .contentFailed = "[7z] Error reading content of sub file:",
    .filterSize = false,
};

const WalkSpec kRarWalk{
    .format = ArchiveFormat::Rar,
    .input = ArchiveInput::Whole,
    .wholeIgnoresSize = true,
    .openFailed = "Error opening rar file:",
    .openFailedHandler = "Error opening rar file:",
    .readFailed = "Error reading rar file:",
    .readerFailed = "Failed to create rar reader:",
    .headerEnd = "[rar] End reading sub file:",
    .headerFailed = "[rar] Error reading sub file:",
    .isMember = RegularFile,
    .contentFailed = "[rar] Error reading content of sub file:",
};

}  // namespace

const WalkSpec kTarWalk{
    .format = ArchiveFormat::Tar,
    .input = ArchiveInput::Stream,
    .openFailed = "Error opening tar file:",
    .openFailedHandler = "Error opening tar file:",
    .readerFailed = "[tar] Error reading sub file:",
    .readerFailureTimed = true,
    .headerEnd = "[tar] End reading sub file:",
    .headerFailed = "[tar] Error reading sub file:",
    .isMember = TarMember,
    .contentFailed = "[tar] Error reading content of sub file:",
};

TextResult ArchiveExtractor::Extract(const Source& source, const ExtractContext& ctx) const {
    return PlainWalk(spec_, source, ctx);
}

CallbackResult ArchiveExtractor::Stream(const Source& source, const ExtractContext& ctx,
                                        const Handler& handler) const {
    return HandlerWalk(spec_, source, ctx, handler);
}

CompressZip::CompressZip() : ArchiveExtractor("zip", "解析zip文档，达到最大解压层数:", kZipWalk) {}
// Without a label: the document's reader has announced the file already.
CompressPackageMembers::CompressPackageMembers()
    : ArchiveExtractor("", "解析zip文档，达到最大解压层数:", kPackageMembersWalk) {}
CompressTar::CompressTar() : ArchiveExtractor("tar", "解析tar文档，达到最大解压层数:", kTarWalk) {}
Compress7z::Compress7z() : ArchiveExtractor("7z", "解析文档，达到最大解压层数:", k7zWalk) {}
CompressRar::CompressRar() : ArchiveExtractor("rar", "解析rar文档，达到最大解压层数:", kRarWalk) {}

}  // namespace dlp::doctotext::compress
