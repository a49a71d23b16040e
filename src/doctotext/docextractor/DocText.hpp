#pragma once
// UTF-8 (or any) plain text: the bytes unchanged, no charset work.
#include "doctotext/docextractor/ChunkedTextExtractor.hpp"

namespace dlp::doctotext {

class DocText final : public ChunkedTextExtractor {
public:
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;

protected:
    std::string_view Label() const override { return "text"; }
};

}  // namespace dlp::doctotext
