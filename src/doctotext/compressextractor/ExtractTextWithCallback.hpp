#pragma once
// The chunk reader of the handler walk: one member from a byte stream to the
// handler. UTF-8 plain text is cut into blocks of at least 1 MiB that end at a
// line end (what follows the last line end is carried into the next block); any
// other content is read whole and dispatched once.
#include "common/ByteSource.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

inline constexpr size_t kChunkReadSize = 32768;
inline constexpr size_t kTextBlockSize = 1048576;

// Status: the handler's last status, 0 when the member was passed over, -1 when
// reading it failed. The member's bytes are counted against the extraction limits.
// A partType (PackagePartType) routes the member, once it has passed the type
// filter, under that type instead of its content's.
int ExtractTextWithCallback(std::string_view name, ByteSource& reader, const ExtractContext& ctx,
                            const Handler& handler, std::string_view partType = {});

}  // namespace dlp::doctotext::compress
