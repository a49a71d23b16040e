#pragma once
// PowerPoint OOXML presentations (.pptx): the character data of the slides in
// slide order; speaker notes are never part of it. The buffer form keeps white
// space between elements, the file form drops white-space-only text.
#include "doctotext/docextractor/WholeTextExtractor.hpp"

namespace dlp::doctotext {

class DocPptX final : public WholeTextExtractor {
public:
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;
};

}  // namespace dlp::doctotext
