#pragma once
// The archive extractors. Their plain forms walk every member and join their
// texts; their callback forms filter the members and stream them to the handler.
// Each refuses to go deeper than kMaxDepth with its own message. ZIP, tar, 7z and
// RAR are the one archive walk with their WalkSpec; a compressed stream (gzip, xz,
// ...) holds one member, which may be a tar stream (CompressedStream.hpp).
#include "doctotext/compressextractor/ArchiveWalk.hpp"
#include "doctotext/compressextractor/CompressedStream.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

// The tar walk, also that of a tar stream inside gzip.
extern const WalkSpec kTarWalk;

class ArchiveExtractor : public TextExtractor {
  protected:
    ArchiveExtractor(std::string_view label, std::string_view depthMessage, const WalkSpec& spec)
        : TextExtractor(label, depthMessage), spec_(spec) {}
    TextResult Extract(const Source& source, const ExtractContext& ctx) const final;
    CallbackResult Stream(const Source& source, const ExtractContext& ctx,
                          const Handler& handler) const final;

  private:
    const WalkSpec& spec_;
};

class CompressZip final : public ArchiveExtractor {
  public:
    CompressZip();
};

// The members of an Office Open XML package that are no XML part of its document
// and no image (an embedded workbook, a file put beside the parts), walked as a
// ZIP's members are (mime::kOfficePackageMembers).
class CompressPackageMembers final : public ArchiveExtractor {
  public:
    CompressPackageMembers();
};

class CompressTar final : public ArchiveExtractor {
  public:
    CompressTar();
};

class Compress7z final : public ArchiveExtractor {
  public:
    Compress7z();
};

class CompressRar final : public ArchiveExtractor {
  public:
    CompressRar();
};

}  // namespace dlp::doctotext::compress
