/*
 * Stacks the decoding layers a type calls for over the raw source, character set first, because
 * the escape decoder looks for single-byte lead characters.
 */
#include "doctotext/charset/SearchedBytes.hpp"

#include "common/TextFields.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"

namespace dlp::doctotext {

Result<std::unique_ptr<SearchedBytes>> SearchedBytes::Over(ByteSource& raw,
                                                           std::string_view mimeType) {
    // The layers refer to one another by address, so the object is built in its final place on the
    // heap.
    std::unique_ptr<SearchedBytes> bytes(new SearchedBytes(raw));
    if (const std::string charset = CharsetOf(mimeType); !charset.empty() && charset != "utf-8") {
        auto decoder = Utf8Decoder::For(charset);
        if (!decoder) return Fail(std::move(decoder.error()));
        bytes->top_ = &bytes->decoded_.emplace(raw, std::move(*decoder));
    }
    if (const auto escapes = EscapeSyntaxOf(TrimSpace(mimeType)))
        bytes->top_ = &bytes->unescaped_.emplace(*bytes->top_, *escapes);
    return bytes;
}

}  // namespace dlp::doctotext
