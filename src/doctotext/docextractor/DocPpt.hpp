#pragma once
// Binary PowerPoint presentations (.ppt): the text of the slide drawings.
#include "doctotext/docextractor/WholeTextExtractor.hpp"

namespace dlp::doctotext {

class DocPpt final : public WholeTextExtractor {
public:
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;
};

}  // namespace dlp::doctotext
