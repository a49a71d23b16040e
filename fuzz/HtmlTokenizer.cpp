// The HTML text pipeline: script removal, the HTML5 tokenizer with character
// references, and the joining of text tokens.
#include "doctotext/docextractor/html/HtmlTokenizer.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Utf8.hpp"
#include "doctotext/docextractor/DocHtml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    dlp::doctotext::html::TokenizeHtml(bytes, [&total](std::string_view t) {
        if (t.empty()) __builtin_trap();  // text tokens are never empty
        total += t.size();
    });
    const std::string text = dlp::doctotext::HtmlText(bytes);
    // Valid UTF-8 in gives valid UTF-8 out (references decode to whole characters).
    if (dlp::IsValidUtf8(bytes) && !dlp::IsValidUtf8(text)) __builtin_trap();
    return 0;
}
