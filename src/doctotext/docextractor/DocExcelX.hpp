#pragma once
// Excel workbooks (.xlsx): every cell's text, rows and sheets joined without
// separators, numbers as their format shows them (see xlsx/CellFormat.hpp).
#include "doctotext/docextractor/WholeTextExtractor.hpp"

namespace dlp::doctotext {

class DocExcelX final : public WholeTextExtractor {
public:
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;
};

}  // namespace dlp::doctotext
