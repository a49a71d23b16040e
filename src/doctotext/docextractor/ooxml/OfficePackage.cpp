#include "doctotext/docextractor/ooxml/OfficePackage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext::ooxml {
namespace {

using compress::ArchiveFormat;
using compress::ArchiveReader;

// Broken entries in a row after which the central directory is taken as garbage.
constexpr int kMaxFailedEntriesInARow = 64;

// The view points into the entry's own storage, so it has to be copied before the reader moves to
// the next header, as Walk does. An entry with no readable name gives an empty name, and
// "/word/document.xml" gives "word/document.xml".
std::string_view MemberName(archive_entry* e) {
    const char* p = archive_entry_pathname(e);
    if (!p) p = archive_entry_pathname_utf8(e);
    std::string_view name = p ? std::string_view(p) : std::string_view();
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return name;
}

}  // namespace

OfficePackage::OfficePackage(std::string_view bytes, UniqueFd fd, const ExtractContext& ctx)
    : bytes_(bytes), fd_(std::move(fd)), ctx_(ctx) {}

Result<OfficePackage> OfficePackage::OverBuffer(std::string_view bytes, const ExtractContext& ctx) {
    return Opened(OfficePackage(bytes, UniqueFd(), ctx));
}

Result<OfficePackage> OfficePackage::OverFile(UniqueFd fd, const ExtractContext& ctx) {
    return Opened(OfficePackage({}, std::move(fd), ctx));
}

// Opening reads the central directory: that is the check that this is a ZIP.
Result<OfficePackage> OfficePackage::Opened(OfficePackage package) {
    auto probe = package.OpenReader();
    if (!probe) return Fail(probe.error());
    return package;
}

Result<compress::ArchiveReader> OfficePackage::OpenReader() {
    if (!fd_) return ArchiveReader::OverBuffer(ArchiveFormat::Zip, bytes_);
    // Each reader reads by position from the start, through a descriptor of its own
    // which it closes.
    UniqueFd dup(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!dup) return Fail(Error::FromErrno(errno));
    return ArchiveReader::OverFile(ArchiveFormat::Zip, std::move(dup));
}

Result<OfficePackage> OfficePackage::Open(const Source& source, const ExtractContext& ctx) {
    auto fd = OpenSourceFile(source);
    if (!fd) return Fail(fd.error());
    return OverFile(std::move(*fd), ctx);
}

Status OfficePackage::Walk(const Want& want, const Visit& visit) {
    Result<ArchiveReader> zip = OpenReader();
    if (!zip) return Fail(zip.error());
    int failedInARow = 0;
    while (!compress::BudgetExhausted(ctx_)) {
        ArchiveReader::Next next = zip->NextHeader();
        if (next.step == ArchiveReader::Step::End) return {};
        if (next.step == ArchiveReader::Step::Fatal) return Fail(next.error);
        if (next.step == ArchiveReader::Step::Skip) {
            if (++failedInARow > kMaxFailedEntriesInARow) return Fail(next.error);
            continue;
        }
        failedInARow = 0;
        if (archive_entry_filetype(next.entry) == AE_IFDIR) continue;
        const std::string name(MemberName(next.entry));
        if (!want(name)) continue;
        compress::MemberLimiter data(zip->Data(), ctx_);
        if (!visit(name, data)) return {};
    }
    return {};
}

bool OfficePackage::HasMembers(std::initializer_list<std::string_view> names) {
    std::vector<bool> seen(names.size());
    auto walked = Walk(
        [&](std::string_view name) {
            size_t i = 0;
            for (std::string_view n : names) {
                if (n == name) seen[i] = true;
                ++i;
            }
            return false;
        },
        [](std::string_view, ByteSource&) { return true; });
    return walked && std::find(seen.begin(), seen.end(), false) == seen.end();
}

}  // namespace dlp::doctotext::ooxml
