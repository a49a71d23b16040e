#pragma once
// What every document extractor operation shares: the announcement line and the
// chunk size of the callback forms.
#include <string_view>

namespace dlp::doctotext {

// The largest single read of the chunked callback forms (1 MiB).
inline constexpr size_t kTextChunkSize = 1048576;

enum class SourceKind { File, Buffer };

// "提取文本: 正在解析" + label + "(file)文档..." or "(buffer)文档...", under the
// debug print switch.
void Announce(std::string_view familyLabel, SourceKind kind);

}  // namespace dlp::doctotext
