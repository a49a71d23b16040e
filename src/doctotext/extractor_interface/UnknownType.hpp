#pragma once
// The extractor of content of no supported kind: empty results, no handler call.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

inline constexpr std::string_view kUnknownIgnored = "未知文档忽略";

class UnknownType final : public TextExtractor {
public:
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const override;
    CallbackResult GetTextFromBufferWithCallback(std::string_view name, std::string_view buffer,
                                                 int64_t size, std::string_view mimeType,
                                                 int depth, const OnTextDetectHandler& handler,
                                                 void* context) const override;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const override;
    CallbackResult GetTextFromFileWithCallback(std::string_view path, int64_t size,
                                               std::string_view mimeType, int depth,
                                               const OnTextDetectHandler& handler,
                                               void* context) const override;

    // The one shared value (the type has no state).
    static const UnknownType& Instance();
};

}  // namespace dlp::doctotext
