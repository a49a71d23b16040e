#include "doctotext/docextractor/DocHtml.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

#include "common/PageFaults.hpp"
#include "common/Utf8.hpp"
#include "doctotext/charset/SearchedBytes.hpp"
#include "doctotext/charset/Utf8Decoder.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/html/HtmlTokenizer.hpp"
#include "doctotext/extractor_interface/DocumentFrame.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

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

static_assert(std::is_sorted(std::begin(kSeparating), std::end(kSeparating)));

// A name of at most 8 bytes as one integer, so that a tag is looked up with integer
// compares (a page has a tag every few bytes).
constexpr uint64_t NameKey(std::string_view name) {
    uint64_t key = 0;
    for (const char c : name) key = key << 8 | static_cast<uint8_t>(c);
    return key;
}

constexpr auto kShortSeparatingKeys = [] {
    std::array<uint64_t, std::size(kSeparating)> keys{};
    size_t n = 0;
    for (const std::string_view name : kSeparating)
        if (name.size() <= 8) keys[n++] = NameKey(name);
    std::sort(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(n));
    return std::pair{keys, n};
}();

bool Separates(std::string_view tag) {
    if (tag.size() > 8)
        return std::binary_search(std::begin(kSeparating), std::end(kSeparating), tag);
    const auto& [keys, n] = kShortSeparatingKeys;
    return std::binary_search(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(n), NameKey(tag));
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
        if (script || text.empty()) return;
        if (!inRun_) {
            if (!text_.empty()) text_.push_back(' ');
            runStart_ = text_.size();
            inRun_ = true;
        }
        if (text_.size() == runStart_) {
            // The run's text starts at its first character that is not white space.
            const std::string_view trimmed = TrimUnicodeSpace(text);
            if (trimmed.empty()) return;
            text.remove_prefix(static_cast<size_t>(trimmed.data() - text.data()));
        }
        text_.append(text);
    }

    void OnTag(const html::Tag& tag) override {
        if (!tag.end && (tag.name == "img" || tag.name == "area" || tag.name == "input")) {
            if (html::AttributeValue(tag, "alt", value_) ||
                (tag.name == "input" && html::AttributeValue(tag, "value", value_))) {
                EndRun();
                OnText(value_, false);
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
    // The run's text is written straight into the page's, after the space that joins
    // it to the run before (a run of white space alone leaves that space): ending it
    // takes off its trailing white space.
    void EndRun() {
        if (!inRun_) return;
        const std::string_view run = TrimUnicodeSpace(std::string_view(text_).substr(runStart_));
        text_.resize(static_cast<size_t>(run.data() + run.size() - text_.data()));
        inRun_ = false;
    }

    std::string text_;
    bool inRun_ = false;
    size_t runStart_ = 0;  // where the run being read starts in text_
    std::string value_;
};

}  // namespace

std::string HtmlText(std::string_view document) {
    PageText page(document.size());
    html::TokenizeHtml(document, page);
    return page.Take();
}

size_t HtmlPieceEnd(std::string_view piece, bool last) {
    if (last) return piece.size();
    if (const size_t lt = piece.rfind('<'); lt != std::string_view::npos && lt > 0) return lt;
    // The longest named reference ("&CounterClockwiseContourIntegral;") is 33 bytes.
    constexpr size_t kLongestReference = 40;
    size_t cut = piece.size();
    if (const size_t amp = piece.rfind('&');
        amp != std::string_view::npos && amp > 0 && piece.size() - amp <= kLongestReference)
        cut = amp;
    size_t at = cut;
    while (at > 0 && at < piece.size() && (static_cast<unsigned char>(piece[at]) & 0xC0) == 0x80)
        --at;
    return at > 0 ? at : cut;
}

Status DocHtml::SearchInPieces(ByteSource& bytes, std::string_view mimeType,
                               const ExtractContext& ctx) const {
    // Only the character set is decoded here: the tokenizer reads the references.
    auto searched = SearchedBytes::Over(bytes, mimeType);
    ByteSource& in = searched ? static_cast<ByteSource&>(**searched) : bytes;
    std::string piece;
    std::string block(kTextChunkSize, '\0');
    bool ended = false;
    while (!ended && !ctx.Stopped()) {
        auto got = in.Read(block.data(), block.size());
        if (!got) return Fail(std::move(got.error()));
        ended = *got == 0;
        piece.append(block.data(), *got);
        if (!ended && piece.size() < kTextChunkSize) continue;
        const size_t end = HtmlPieceEnd(piece, ended);
        ctx.Send(HtmlText(std::string_view(piece).substr(0, end)));
        piece.erase(0, end);
    }
    return {};
}

TextResult DocHtml::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    auto held = HoldWhole(source, "Error opening html file:", "Error reading html file:", ctx);
    if (!held) return {};
    // A page in another character set (a <meta charset> or the sniffer's guess) is
    // read as UTF-8.
    if (const std::string charset = CharsetOf(source.mimeType);
        !charset.empty() && charset != "utf-8") {
        auto decoder = Utf8Decoder::For(charset);
        if (!decoder) {
            ctx.Fail(Unread::Refused, "Error decoding html file:", decoder.error());
            return {};
        }
        return {HtmlText(decoder->DecodeAll(held->View())), clock.Elapsed()};
    }
    std::string text = HtmlText(held->View());
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
