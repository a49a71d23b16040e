#pragma once
// What every document extractor operation shares: the announcement line and the
// chunk size of the callback forms.
#include <string_view>

namespace dlp::doctotext {

// The largest single read of the chunked callback forms (1 MiB).
inline constexpr size_t kTextChunkSize = 1048576;
// The pieces a large text file is searched in where there are several cores (8 MiB): the
// search scans a piece this large in parts on two cores or more (LiteralDatabase.hpp), and
// one this small stays in the processor's cache between the read and the scan.
inline constexpr size_t kLargeTextPiece = size_t{8} << 20;

enum class SourceKind { File, Buffer };

// "提取文本: 正在解析" + label + "(file)文档..." or "(buffer)文档...", under the
// debug print switch.
void Announce(std::string_view familyLabel, SourceKind kind);

}  // namespace dlp::doctotext
