#pragma once
// Base of the office and PDF document extractors: their callback forms run the
// plain form and hand its whole text to the handler in one call, also when the
// text is empty.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class WholeTextExtractor : public TextExtractor {
public:
    CallbackResult GetTextFromBufferWithCallback(std::string_view name, std::string_view buffer,
                                                 int64_t size, std::string_view mimeType,
                                                 int depth, const OnTextDetectHandler& handler,
                                                 void* context) const final;
    CallbackResult GetTextFromFileWithCallback(std::string_view path, int64_t size,
                                               std::string_view mimeType, int depth,
                                               const OnTextDetectHandler& handler,
                                               void* context) const final;
};

}  // namespace dlp::doctotext
