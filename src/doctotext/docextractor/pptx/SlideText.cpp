#include "doctotext/docextractor/pptx/SlideText.hpp"

#include "common/Utf8.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::pptx {
namespace {

class SlideHandler final : public xml::XmlHandler {
  public:
    SlideHandler(std::string& out, WhiteSpace whiteSpace) : out_(out), whiteSpace_(whiteSpace) {}

    void OnStart(std::string_view, const xml::Attributes&) override { Flush(); }
    void OnEnd(std::string_view) override { Flush(); }

    void OnText(std::string_view text) override {
        if (whiteSpace_ == WhiteSpace::Kept)
            out_.append(text);
        else
            node_.append(text);  // a text node may arrive in pieces
    }

    // Ends the text node in progress.
    void Flush() {
        if (node_.empty()) return;
        if (!TrimUnicodeSpace(node_).empty()) out_.append(node_);
        node_.clear();
    }

  private:
    std::string& out_;
    WhiteSpace whiteSpace_;
    std::string node_;
};

}  // namespace

SlideText ReadSlideText(ByteSource& slide, WhiteSpace whiteSpace) {
    SlideText r;
    SlideHandler handler(r.text, whiteSpace);
    r.error = xml::ParseXml(slide, handler);
    handler.Flush();
    return r;
}

}  // namespace dlp::doctotext::pptx
