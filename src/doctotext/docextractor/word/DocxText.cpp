#include "doctotext/docextractor/word/DocxText.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/Utf8.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::word {
namespace {

class DocxHandler final : public xml::XmlHandler {
  public:
    explicit DocxHandler(std::string& out) : out_(out) {}

    void OnStart(std::string_view name, const xml::Attributes& attrs) override {
        // Only a direct child of a run counts, so a tab stop defined in the paragraph properties
        // writes no tab.
        const bool inRun = !stack_.empty() && stack_.back() == Kind::Run;
        Kind kind = Kind::Other;
        if (skipDepth_ == 0 && name == "AlternateContent") {
            kind = Kind::Alternate;
            choiceTaken_.push_back(false);
        } else if (skipDepth_ == 0 && !stack_.empty() && stack_.back() == Kind::Alternate &&
                   (name == "Choice" || name == "Fallback")) {
            // The first choice whose requirements are understood, else the fallback.
            const bool read =
                !choiceTaken_.back() && (name == "Fallback" || Understood(attrs.Get("Requires")));
            // Later choices and the fallback are then skipped, so content stored in several forms
            // comes out once.
            if (read) choiceTaken_.back() = true;
            if (!read) ++skipDepth_;
        } else if (skipDepth_ > 0) {
            ++skipDepth_;
        } else if (inRun && name == "sym") {
            AppendSymbol(attrs.Get("char"));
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
        // While skipping, each start added one, so each end takes one off: a rejected Choice
        // holding one r goes 1, 2, then 1, 0. An Alternate is pushed only at depth 0 and ends
        // there too, so its choiceTaken_ entry is popped exactly once.
        if (skipDepth_ > 0)
            --skipDepth_;
        else if (kind == Kind::Paragraph)
            out_.push_back('\n');
        else if (kind == Kind::Alternate)
            choiceTaken_.pop_back();
    }

    void OnText(std::string_view text) override {
        // This also drops the whitespace between elements, whose parent is not a t.
        if (skipDepth_ == 0 && !stack_.empty() && stack_.back() == Kind::Text) out_.append(text);
    }

  private:
    enum class Kind : unsigned char { Other, Paragraph, Run, Text, Alternate };

    // Whether every namespace prefix a choice requires is one whose text this reader
    // finds (it reads paragraphs and runs wherever they are).
    static bool Understood(std::optional<std::string_view> required) {
        // A choice without Requires is not read, whereas an empty value names nothing unknown and
        // passes.
        if (!required) return false;
        std::string_view rest = *required;
        while (!rest.empty()) {
            // With "wps wp14", end is 3 and four characters go, leaving "wp14"; then find gives
            // npos, min makes end 4, and rest becomes empty. Doubled spaces give empty prefixes,
            // which are passed over.
            const size_t end = std::min(rest.find(' '), rest.size());
            const std::string_view prefix = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (prefix.empty()) continue;
            if (std::find(std::begin(kUnderstood), std::end(kUnderstood), prefix) ==
                std::end(kUnderstood))
                return false;
        }
        return true;
    }

    // A symbol character (w:sym w:char="F04A"): symbol fonts keep their characters at
    // U+F000 + the font's code.
    void AppendSymbol(std::optional<std::string_view> hex) {
        // Six digits give at most 0xFFFFFF, so cp cannot overflow; the range check below rejects
        // what is too large.
        if (!hex || hex->empty() || hex->size() > 6) return;
        char32_t cp = 0;
        for (char c : *hex) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) return;
            cp = cp * 16 + static_cast<char32_t>(digit);
        }
        // F04A becomes 0x4A and is written as "J"; starting at F020 keeps the result out of the
        // control characters.
        if (cp >= 0xF020 && cp <= 0xF0FF) cp -= 0xF000;
        // Surrogates and values above 0x10FFFF have no valid UTF-8 form, so such symbols are
        // dropped.
        if (cp >= 0x20 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) AppendUtf8(out_, cp);
    }

    // Prefixes are compared as written, not resolved to their namespaces, so a choice that
    // requires any other prefix is passed over.
    static constexpr std::string_view kUnderstood[] = {
        "w",  "w10",  "w14", "w15", "w16", "w16se", "w16cid", "w16cex", "w16du", "w16sdtdh",
        "wp", "wp14", "wps", "wpg", "wpc", "wpi",   "wne",    "v",      "o",     "mc"};

    std::string& out_;
    std::vector<Kind> stack_;
    std::vector<char> choiceTaken_;  // per open AlternateContent: a branch was read
    size_t skipDepth_ = 0;           // inside a branch of alternate content not read
};

}  // namespace

Status DocxText(ByteSource& part, std::string& out) {
    DocxHandler handler(out);
    return xml::ParseXml(part, handler);
}

}  // namespace dlp::doctotext::word
