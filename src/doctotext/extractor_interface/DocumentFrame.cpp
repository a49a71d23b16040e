/*
 * Builds the line that announces a parse and hands it to PrintLine, skipping all string work while
 * debug printing is off.
 */
#include "doctotext/extractor_interface/DocumentFrame.hpp"

#include <string>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext {

void Announce(std::string_view familyLabel, SourceKind kind) {
    if (!IsDebug()) return;
    std::string line = "提取文本: 正在解析";
    line.append(familyLabel);
    line.append(kind == SourceKind::File ? "(file)文档..." : "(buffer)文档...");
    PrintLine(line);
}

}  // namespace dlp::doctotext
