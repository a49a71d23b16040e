// The HTML text pipeline: the HTML5 tokenizer with character references and
// attributes, and the joining of text tokens into runs.
#include "doctotext/docextractor/html/HtmlTokenizer.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Utf8.hpp"
#include "doctotext/docextractor/DocHtml.hpp"

namespace {

class Checks final : public dlp::doctotext::html::HtmlTokenSink {
  public:
    explicit Checks(std::string_view input) : input_(input) {}
    void OnText(std::string_view t, bool) override {
        if (t.empty()) __builtin_trap();  // text tokens are never empty
    }
    void OnTag(const dlp::doctotext::html::Tag& tag) override {
        if (tag.attributes.size() > dlp::doctotext::html::kMaxTagAttributes) __builtin_trap();
        for (const auto& a : tag.attributes)  // attributes are views of the input
            if (a.name.data() < input_.data() ||
                a.value.data() + a.value.size() > input_.data() + input_.size())
                __builtin_trap();
        std::string value;
        (void)dlp::doctotext::html::AttributeValue(tag, "alt", value);
    }

  private:
    std::string_view input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Checks checks(bytes);
    dlp::doctotext::html::TokenizeHtml(bytes, checks);
    const std::string text = dlp::doctotext::HtmlText(bytes);
    // Valid UTF-8 in gives valid UTF-8 out (references decode to whole characters).
    if (dlp::IsValidUtf8(bytes) && !dlp::IsValidUtf8(text)) __builtin_trap();
    return 0;
}
