/*
 * Turns the content part into text by streaming its XML events through a handler that writes
 * straight into the caller's string, so what was read before a parse error stays there.
 */
#include "doctotext/docextractor/word/OdtText.hpp"

#include <algorithm>

#include "doctotext/docextractor/odf/Spacing.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::word {
namespace {

class OdtHandler final : public xml::XmlHandler {
  public:
    explicit OdtHandler(std::string& out) : out_(out) {}

    void OnStart(std::string_view name, const xml::Attributes& attrs) override {
        if (name == "p" || name == "h") {
            // Counted, not flagged, since a text box can put a paragraph inside another: the inner
            // end brings the count from 2 to 1 and the outer text is still read.
            ++paragraphs_;
        } else if (paragraphs_ > 0) {
            odf::AppendSpacing(name, attrs, out_);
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

Status OdtText(ByteSource& part, std::string& out) {
    OdtHandler handler(out);
    return xml::ParseXml(part, handler);
}

}  // namespace dlp::doctotext::word
