#include "doctotext/docextractor/DocHtml.hpp"

#include <algorithm>
#include <iterator>

#include "common/PageFaults.hpp"
#include "common/Utf8.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/docextractor/charset/Utf8Decoder.hpp"
#include "doctotext/docextractor/html/HtmlTokenizer.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {

namespace {

// Elements that begin and end a line of their own: a block of the page, a line
// break, a cell, a form control, or an element of the head. The text of any other
// element (b, i, span, a, font, unknown ones, ...) is part of the text around it.
constexpr std::string_view kSeparating[] = {
    "address",  "article",  "aside",      "audio",     "base",    "blockquote", "body",
    "br",       "button",   "canvas",     "caption",   "center",  "col",        "colgroup",
    "dd",       "details",  "dialog",     "dir",       "div",     "dl",         "dt",
    "embed",    "fieldset", "figcaption", "figure",    "footer",  "form",       "frame",
    "frameset", "h1",       "h2",         "h3",        "h4",      "h5",         "h6",
    "head",     "header",   "hgroup",     "hr",        "html",    "iframe",     "legend",
    "li",       "link",     "listing",    "main",      "marquee", "menu",       "meta",
    "nav",      "noembed",  "noframes",   "noscript",  "object",  "ol",         "optgroup",
    "option",   "p",        "param",      "plaintext", "pre",     "script",     "search",
    "section",  "select",   "source",     "style",     "summary", "table",      "tbody",
    "td",       "template", "textarea",   "tfoot",     "th",      "thead",      "title",
    "tr",       "track",    "ul",         "video",     "xmp",
};

bool Separates(std::string_view tag) {
    return std::find(std::begin(kSeparating), std::end(kSeparating), tag) != std::end(kSeparating);
}

// Joins the text tokens of a page into lines as a reader sees it: the tokens
// between two separating tags form one run; each run is trimmed of white space and
// runs are joined by single spaces. Scripts are left out; an image's alternative
// text and an input field's value are runs of their own.
class PageText final : public html::HtmlTokenSink {
  public:
    explicit PageText(size_t markupSize) {
        // The text is rarely longer than the markup it comes from.
        ReserveLarge(text_, markupSize);
    }

    void OnText(std::string_view text, bool script) override {
        if (!script) run_.append(text);
    }

    void OnTag(const html::Tag& tag) override {
        if (!tag.end && (tag.name == "img" || tag.name == "area" || tag.name == "input")) {
            if (html::AttributeValue(tag, "alt", value_) ||
                (tag.name == "input" && html::AttributeValue(tag, "value", value_))) {
                EndRun();
                run_ = value_;
                EndRun();
            }
            return;
        }
        if (Separates(tag.name)) EndRun();
    }

    std::string Take() {
        EndRun();
        return std::move(text_);
    }

  private:
    void EndRun() {
        if (run_.empty()) return;
        if (!text_.empty()) text_.push_back(' ');
        text_.append(TrimUnicodeSpace(run_));
        run_.clear();
    }

    std::string text_;
    std::string run_;
    std::string value_;
};

}  // namespace

std::string HtmlText(std::string_view document) {
    PageText page(document.size());
    html::TokenizeHtml(document, page);
    return page.Take();
}

TextResult DocHtml::Extract(const Source& source, const ExtractContext&) const {
    Stopwatch clock;
    auto held = HoldWhole(source, "Error opening html file:", "Error reading html file:");
    if (!held) return {};
    // A page in another character set (a <meta charset> or the sniffer's guess) is
    // read as UTF-8.
    if (const std::string charset = CharsetOf(source.mimeType);
        !charset.empty() && charset != "utf-8") {
        auto decoder = Utf8Decoder::For(charset);
        if (!decoder) {
            DebugPrint("Error decoding html file:", decoder.error());
            return {};
        }
        return {HtmlText(decoder->DecodeAll(held->View())), clock.Elapsed()};
    }
    std::string text = HtmlText(held->View());
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
