#pragma once
// A single compressed stream: gzip, or xz, lzma, bzip2, zstd, lzip and lz4 through
// libarchive's decoders. The plain form extracts what it decompresses to; the callback
// form walks it as tar when it holds one (.tar.gz, .tar.xz, ...), else hands its
// content to the handler. Each kind has its own messages.
#include <memory>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

// A started decompression and the file name its header records (gzip only).
struct Decompressed {
    std::unique_ptr<ByteSource> bytes;
    std::string name;
};

struct StreamKind {
    std::string_view label;                           // the announcement's family word
    std::string_view depthMessage;                    // at the nesting limit
    std::string_view openFailed;                      // the input cannot be opened
    std::string_view readerFailed;                    // decompression cannot start
    std::string_view tarOpenFailed, tarReaderFailed;  // the same, for the tar probe
    std::string_view readFailed;                      // decompression failed part way
    std::string_view isTar, isPlain;                  // the callback form's decision
    Result<Decompressed> (*open)(ByteSource& input);
};

extern const StreamKind kGzipStream;
extern const StreamKind kFilteredStream;

class CompressedStream : public TextExtractor {
  protected:
    explicit CompressedStream(const StreamKind& kind)
        : TextExtractor(kind.label, kind.depthMessage), kind_(kind) {}
    TextResult Extract(const Source& source, const ExtractContext& ctx) const final;
    CallbackResult Stream(const Source& source, const ExtractContext& ctx,
                          const Handler& handler) const final;

  private:
    const StreamKind& kind_;
};

class CompressGz final : public CompressedStream {
  public:
    CompressGz() : CompressedStream(kGzipStream) {}
};

// xz, lzma, bzip2, zstd, lzip and lz4.
class CompressFiltered final : public CompressedStream {
  public:
    CompressFiltered() : CompressedStream(kFilteredStream) {}
};

}  // namespace dlp::doctotext::compress
