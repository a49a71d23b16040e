#include "doctotext/docextractor/word/OdtText.hpp"

#include <algorithm>
#include <charconv>

#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::word {
namespace {

// A text:s element repeats its space at most this often, and spaces stop once the
// text has reached the size one archive member may have: a few bytes of markup
// must not make a huge text.
constexpr size_t kMaxSpaceRun = 1024;
constexpr size_t kMaxSpacedText = compress::kMaxMemberOutput;

size_t SpaceCount(const xml::Attributes& attrs) {
    auto c = attrs.Get("c");
    if (!c) return 1;
    size_t n = 1;
    auto [end, ec] = std::from_chars(c->data(), c->data() + c->size(), n);
    if (ec != std::errc() || end != c->data() + c->size()) return 1;
    return std::min(n, kMaxSpaceRun);
}

class OdtHandler final : public xml::XmlHandler {
  public:
    explicit OdtHandler(std::string& out) : out_(out) {}

    void OnStart(std::string_view name, const xml::Attributes& attrs) override {
        if (name == "p" || name == "h") {
            ++paragraphs_;
        } else if (paragraphs_ > 0) {
            if (name == "s" && out_.size() < kMaxSpacedText)
                out_.append(SpaceCount(attrs), ' ');
            else if (name == "tab")
                out_.push_back('\t');
            else if (name == "line-break")
                out_.push_back('\n');
        }
    }

    void OnEnd(std::string_view name) override {
        if ((name == "p" || name == "h") && paragraphs_ > 0) {
            --paragraphs_;
            out_.push_back('\n');
        }
    }

    void OnText(std::string_view text) override {
        if (paragraphs_ > 0) out_.append(text);
    }

  private:
    std::string& out_;
    size_t paragraphs_ = 0;  // open paragraphs and headings
};

}  // namespace

std::optional<Error> OdtText(ByteSource& part, std::string& out) {
    OdtHandler handler(out);
    return xml::ParseXml(part, handler);
}

}  // namespace dlp::doctotext::word
