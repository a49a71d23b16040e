#pragma once
// Base of the text-like document extractors (text, HTML, XML, JSON): their
// callback forms hand the raw content to the handler in line-ended chunks,
// without any of the processing of their plain forms.
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

class ChunkedTextExtractor : public TextExtractor {
public:
    CallbackResult GetTextFromBufferWithCallback(std::string_view name, std::string_view buffer,
                                                 int64_t size, std::string_view mimeType,
                                                 int depth, const OnTextDetectHandler& handler,
                                                 void* context) const final;
    CallbackResult GetTextFromFileWithCallback(std::string_view path, int64_t size,
                                               std::string_view mimeType, int depth,
                                               const OnTextDetectHandler& handler,
                                               void* context) const final;

protected:
    // The family label of the announcement ("text", "html", "xml", "json").
    virtual std::string_view Label() const = 0;
};

}  // namespace dlp::doctotext
