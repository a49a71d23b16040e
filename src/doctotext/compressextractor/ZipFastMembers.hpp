#pragma once
// The members of a ZIP file that can be inflated without libarchive (ZipDeflateSource),
// matched to the entries libarchive's reader gives: its central entries in that
// reader's order (by local header offset), and which of them are plain deflate, not
// encrypted, and the only entry of their name and size.
#include <archive_entry.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "doctotext/compressextractor/ArchiveReader.hpp"
#include "doctotext/compressextractor/ZipDirectory.hpp"

namespace dlp::doctotext::compress {

class ZipFastMembers {
  public:
    // Null unless the format is ZIP, the library has ISA-L and the central directory
    // reads cleanly. fd must outlive the result.
    static std::unique_ptr<const ZipFastMembers> Read(ArchiveFormat format, int fd);

    // The central entry of libarchive's entry numbered ordinal and where its data
    // starts, when it is provably that entry and ISA-L can inflate it: same position
    // in the order, same name and size, a local header that agrees.
    std::optional<std::pair<const ZipEntry*, uint64_t>> Match(int64_t ordinal,
                                                              archive_entry* entry) const;

    int Fd() const { return fd_; }

  private:
    int fd_ = -1;
    std::vector<ZipEntry> entries_;
    std::vector<bool> eligible_;
};

}  // namespace dlp::doctotext::compress
