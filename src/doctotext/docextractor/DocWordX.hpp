#pragma once
// Word OOXML documents (.docx) through the DOCX-to-text converter: one line per
// paragraph. RTF and OpenDocument text handed over as .docx are converted by
// their own rules; other content is its own text.
#include "doctotext/docextractor/WholeTextExtractor.hpp"

namespace dlp::doctotext {

class DocWordX final : public WholeTextExtractor {
public:
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;
};

}  // namespace dlp::doctotext
