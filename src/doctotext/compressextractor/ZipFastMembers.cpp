/*
 * Decides which members of a ZIP file can bypass libarchive, in two stages. Read loads the central
 * directory once and marks the candidates; Match then checks one candidate against libarchive's
 * entry and the local header on disk. A doubt at either stage gives null or nullopt, not an error.
 * Pointers that Match returns point into entries_, so they live no longer than the object.
 */
#include "doctotext/compressextractor/ZipFastMembers.hpp"

#include <algorithm>
#include <tuple>

#include "doctotext/compressextractor/ZipDeflateSource.hpp"

namespace dlp::doctotext::compress {
namespace {

constexpr uint16_t kDeflate = 8;
constexpr uint16_t kEncrypted = 1;
constexpr uint64_t kUnknownSize = 0xFFFFFFFF;

}  // namespace

std::unique_ptr<const ZipFastMembers> ZipFastMembers::Read(ArchiveFormat format, int fd) {
    if (format != ArchiveFormat::Zip || !ZipDeflateSource::Available()) return nullptr;
    auto entries = ReadZipDirectory(fd);
    if (!entries) return nullptr;
    auto m = std::make_unique<ZipFastMembers>();
    m->fd_ = fd;
    m->entries_ = std::move(*entries);
    std::vector<const ZipEntry*> byKey;
    for (const ZipEntry& e : m->entries_) byKey.push_back(&e);
    const auto key = [](const ZipEntry* e) { return std::tie(e->name, e->size); };
    // Sorting pointers brings equal name and size pairs together while entries_ keeps its offset
    // order, which the ordinals rely on.
    std::sort(byKey.begin(), byKey.end(),
              [&](const ZipEntry* a, const ZipEntry* b) { return key(a) < key(b); });
    std::vector<bool> unique(m->entries_.size(), true);
    for (size_t i = 1; i < byKey.size(); ++i) {
        if (key(byKey[i - 1]) != key(byKey[i])) continue;
        // Marks both neighbours, so a run of three equal entries loses all three.
        unique[static_cast<size_t>(byKey[i - 1] - m->entries_.data())] = false;
        unique[static_cast<size_t>(byKey[i] - m->entries_.data())] = false;
    }
    m->eligible_.resize(m->entries_.size());
    for (size_t i = 0; i < m->entries_.size(); ++i) {
        const ZipEntry& e = m->entries_[i];
        m->eligible_[i] = unique[i] && e.method == kDeflate && !(e.flags & kEncrypted);
    }
    return m;
}

// libarchive takes a local header's CRC and sizes where they are not zero, so they
// must match the central ones.
std::optional<std::pair<const ZipEntry*, uint64_t>> ZipFastMembers::Match(
    int64_t ordinal, archive_entry* entry) const {
    // A negative ordinal becomes a huge index here, but the test below rejects it before the index
    // is used.
    const auto i = static_cast<size_t>(ordinal);
    if (ordinal < 0 || i >= entries_.size() || !eligible_[i]) return std::nullopt;
    const ZipEntry& e = entries_[i];
    const char* name = archive_entry_pathname(entry);
    if (!name || e.name != name) return std::nullopt;
    // A size that libarchive does not know yet is no mismatch; the local header is still checked.
    if (archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) != e.size)
        return std::nullopt;
    auto local = ReadZipLocalHeader(fd_, e.localOffset);
    if (!local) return std::nullopt;
    const ZipEntry& l = local->entry;
    // Zero and, for the size, a remaining 0xFFFFFFFF count as not stated. A local CRC of 0 passes
    // against any central CRC, while another value must be equal.
    if (l.name != e.name || l.method != kDeflate || (l.flags & kEncrypted) ||
        (l.crc != 0 && l.crc != e.crc) ||
        (l.compressedSize != 0 && l.compressedSize != e.compressedSize) ||
        (l.size != 0 && l.size != kUnknownSize && l.size != e.size))
        return std::nullopt;
    return std::pair{&e, local->dataOffset};
}

}  // namespace dlp::doctotext::compress
