#include "doctotext/docextractor/pptx/SlideText.hpp"

#include <optional>
#include <vector>

#include "common/Utf8.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::pptx {
namespace {

// Placeholders of a notes page that only echo the page (its number, date, header and
// footer fields).
bool IsNotesPageField(std::optional<std::string_view> type) {
    return type == "sldNum" || type == "dt" || type == "hdr" || type == "ftr";
}

class SlideHandler final : public xml::XmlHandler {
  public:
    SlideHandler(std::string& out, WhiteSpace whiteSpace, PartKind kind)
        : out_(out), whiteSpace_(whiteSpace), kind_(kind) {}

    void OnStart(std::string_view name, const xml::Attributes& attrs) override {
        Flush();
        ++depth_;
        if (kind_ == PartKind::Slide) return;
        if (name == "sp") {
            shapes_.push_back({depth_, false});
        } else if (name == "ph" && !shapes_.empty()) {
            // A master's or layout's placeholders hold prompts no slide shows; a notes
            // page's hold the notes, but for its fields.
            shapes_.back().hidden =
                kind_ == PartKind::Master || IsNotesPageField(attrs.Get("type"));
        }
    }
    void OnEnd(std::string_view) override {
        Flush();
        if (!shapes_.empty() && shapes_.back().depth == depth_) shapes_.pop_back();
        --depth_;
    }

    void OnText(std::string_view text) override {
        for (const Shape& s : shapes_)
            if (s.hidden) return;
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
    struct Shape {
        size_t depth;
        bool hidden;
    };
    std::string& out_;
    WhiteSpace whiteSpace_;
    PartKind kind_;
    std::string node_;
    size_t depth_ = 0;
    std::vector<Shape> shapes_;  // the open shapes (p:sp), outermost first
};

}  // namespace

SlideText ReadSlideText(ByteSource& slide, WhiteSpace whiteSpace, PartKind kind) {
    SlideText r;
    SlideHandler handler(r.text, whiteSpace, kind);
    if (auto parsed = xml::ParseXml(slide, handler); !parsed) r.error = std::move(parsed.error());
    handler.Flush();
    return r;
}

}  // namespace dlp::doctotext::pptx
