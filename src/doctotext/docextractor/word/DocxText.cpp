#include "doctotext/docextractor/word/DocxText.hpp"

#include <vector>

#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::word {
namespace {

class DocxHandler final : public xml::XmlHandler {
  public:
    explicit DocxHandler(std::string& out) : out_(out) {}

    void OnStart(std::string_view name, const xml::Attributes&) override {
        const bool inRun = !stack_.empty() && stack_.back() == Kind::Run;
        Kind kind = Kind::Other;
        if (skipDepth_ > 0 || name == "Fallback") {
            ++skipDepth_;
        } else if (name == "r") {
            kind = Kind::Run;
        } else if (name == "t" && inRun) {
            kind = Kind::Text;
        } else if (inRun && name == "tab") {
            out_.push_back('\t');
        } else if (inRun && (name == "br" || name == "cr")) {
            out_.push_back('\n');
        } else if (name == "p") {
            kind = Kind::Paragraph;
        }
        stack_.push_back(kind);
    }

    void OnEnd(std::string_view) override {
        if (stack_.empty()) return;
        const Kind kind = stack_.back();
        stack_.pop_back();
        if (skipDepth_ > 0)
            --skipDepth_;
        else if (kind == Kind::Paragraph)
            out_.push_back('\n');
    }

    void OnText(std::string_view text) override {
        if (skipDepth_ == 0 && !stack_.empty() && stack_.back() == Kind::Text) out_.append(text);
    }

  private:
    enum class Kind : unsigned char { Other, Paragraph, Run, Text };
    std::string& out_;
    std::vector<Kind> stack_;
    size_t skipDepth_ = 0;  // inside alternate content's fallback
};

}  // namespace

std::optional<Error> DocxText(ByteSource& part, std::string& out) {
    DocxHandler handler(out);
    return xml::ParseXml(part, handler);
}

}  // namespace dlp::doctotext::word
