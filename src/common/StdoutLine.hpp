#pragma once
// One line on standard output in a single write, so that lines printed by
// concurrent tasks never interleave.
#include <string_view>

namespace dlp {

// Writes line + LF; a failed write is dropped (standard output may be closed).
void WriteStdoutLine(std::string_view line);

}  // namespace dlp
