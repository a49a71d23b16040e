#pragma once
// Compound files of no narrower kind, read as Word documents (.doc).
#include "doctotext/docextractor/WholeTextExtractor.hpp"

namespace dlp::doctotext {

class DocOleStorage final : public WholeTextExtractor {
public:
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;
};

}  // namespace dlp::doctotext
