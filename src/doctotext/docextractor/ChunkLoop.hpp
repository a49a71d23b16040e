#pragma once
// The chunk loop of the text callback forms: every chunk goes to the handler in
// order; the handler's status never stops the loop, the last one is returned; the
// text result is always empty (text reaches the caller only through the handler).
#include "common/ByteSource.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

CallbackResult getTextFromText(std::string_view name, ByteSource& reader, int64_t size,
                               std::string_view mimeType, const OnTextDetectHandler& handler,
                               void* context);

}  // namespace dlp::doctotext
