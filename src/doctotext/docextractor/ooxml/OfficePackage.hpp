#pragma once
// A ZIP package (an OOXML or OpenDocument file) read part by part. Parts stream
// out of the archive without being held whole, and what they produce counts
// against the bounds of the extraction it is part of (one member, all members of
// the top-level file), whatever their headers claim.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "common/UniqueFd.hpp"
#include "doctotext/compressextractor/ArchiveReader.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"

namespace dlp::doctotext::ooxml {

class OfficePackage {
  public:
    // Over bytes that outlive the package. Fails when they are no ZIP archive. The
    // context (and what it refers to) outlives the package.
    static Result<OfficePackage> OverBuffer(std::string_view bytes, const ExtractContext& ctx);
    // Over an open file, read through this descriptor only (never reopened by
    // path). Fails when it is no ZIP archive.
    static Result<OfficePackage> OverFile(UniqueFd fd, const ExtractContext& ctx);
    // Over a file source, through a descriptor of its own (see OpenSourceFile: a
    // regular file only, the source's descriptor or its name opened without
    // blocking). The error reads "open NAME: reason".
    static Result<OfficePackage> Open(const Source& source, const ExtractContext& ctx);

    // Whether a member is wanted, by its name ("word/document.xml").
    using Want = std::function<bool(std::string_view name)>;
    // Reads a wanted member's data (bounded by the limits: what lies past one is
    // noted as not read) and answers whether the walk goes on.
    using Visit = std::function<bool(std::string_view name, ByteSource& data)>;

    // One pass over the members in archive order. Members that cannot be read are
    // passed over; fails with the archive's own error when the walk cannot go on.
    Status Walk(const Want& want, const Visit& visit);

    // Whether every one of the names is a member (read from the central directory;
    // false when the package cannot be walked).
    bool HasMembers(std::initializer_list<std::string_view> names);

    // The extraction the package is read for: where its readers note what they
    // could not read.
    const ExtractContext& Context() const { return ctx_; }

  private:
    OfficePackage(std::string_view bytes, UniqueFd fd, const ExtractContext& ctx);
    static Result<OfficePackage> Opened(OfficePackage package);
    Result<compress::ArchiveReader> OpenReader();
    std::string_view bytes_;
    UniqueFd fd_;
    ExtractContext ctx_;
};

}  // namespace dlp::doctotext::ooxml
