/*
 * Feeds the part's XML events to a handler that keeps two counts of open elements and appends to
 * the caller's string only while a text element inside a comment is open.
 */
#include "doctotext/docextractor/xlsx/Comments.hpp"

#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::xlsx {
namespace {

// The character data of "t" elements inside a "comment", which ends a line.
class CommentsHandler final : public xml::XmlHandler {
  public:
    explicit CommentsHandler(std::string& out) : out_(out) {}

    void OnStart(std::string_view name, const xml::Attributes&) override {
        if (name == "comment") ++comments_;
        if (name == "t" && comments_ > 0) ++texts_;
    }
    void OnEnd(std::string_view name) override {
        if (name == "t" && texts_ > 0) --texts_;
        // Counted down only when above zero, as the count is unsigned; nested comments share the
        // outermost one's LF.
        if (name == "comment" && comments_ > 0 && --comments_ == 0) out_.push_back('\n');
    }
    void OnText(std::string_view text) override {
        if (texts_ > 0) out_.append(text);
    }

  private:
    std::string& out_;
    size_t comments_ = 0;
    size_t texts_ = 0;
};

}  // namespace

Status CommentsText(ByteSource& part, std::string& out) {
    CommentsHandler handler(out);
    return xml::ParseXml(part, handler);
}

}  // namespace dlp::doctotext::xlsx
