/*
 * Splits an HTML document into text and tag events for a sink, in one forward pass. Run calls the
 * handler of the current content model until pos_ reaches the end of input; a start tag may switch
 * the model, and the matching end tag switches it back to Data. Character data gathers in text_
 * and is flushed before a tag or comment and at the end, so the sink gets its events in document
 * order. Tag names and attributes are views into a local string, attrs_ and the document, so a
 * sink that keeps them past the call must copy them.
 */
#include "doctotext/docextractor/html/HtmlTokenizer.hpp"

#include <vector>

#include "doctotext/docextractor/html/CharacterReference.hpp"

namespace dlp::doctotext::html {
namespace {

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

// How an element's content is tokenized once its start tag has been seen.
enum class ContentModel { Data, RawText, RcData, ScriptData, PlainText };

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsTagWs(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
// ASCII only: tag names are compared with ASCII words, and other bytes stay.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Expects the name already lower-cased, as ReadTag leaves it. noscript is raw text, as in a
// browser with scripting on, so markup inside it comes out as text.
ContentModel ModelOf(std::string_view tag) {
    if (tag == "script") return ContentModel::ScriptData;
    if (tag == "style" || tag == "xmp" || tag == "iframe" || tag == "noembed" ||
        tag == "noframes" || tag == "noscript")
        return ContentModel::RawText;
    if (tag == "textarea" || tag == "title") return ContentModel::RcData;
    if (tag == "plaintext") return ContentModel::PlainText;
    return ContentModel::Data;
}

// `at` must not exceed s.size(), or the unsigned subtraction wraps and the length check passes.
// lowerWord must be lower case already, since only the bytes of s are folded.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view lowerWord) {
    if (s.size() - at < lowerWord.size()) return false;
    for (size_t i = 0; i < lowerWord.size(); ++i)
        if (Lower(s[at + i]) != lowerWord[i]) return false;
    return true;
}

class Tokenizer {
  public:
    Tokenizer(std::string_view s, HtmlTokenSink& sink) : s_(s), sink_(sink) {}

    void Run() {
        while (pos_ < s_.size()) {
            switch (model_) {
                case ContentModel::Data:
                    Data();
                    break;
                case ContentModel::RawText:
                    RawContent(false);
                    break;
                case ContentModel::RcData:
                    RawContent(true);
                    break;
                case ContentModel::ScriptData:
                    ScriptContent();
                    break;
                case ContentModel::PlainText:
                    AppendRaw(s_.size(), true);
                    pos_ = s_.size();
                    break;
            }
        }
        Flush();
    }

  private:
    void Flush() {
        // The script flag comes from the current model, so pending text has to be flushed before
        // model_ changes. An empty element reports no text.
        if (!text_.empty()) sink_.OnText(text_, model_ == ContentModel::ScriptData);
        text_.clear();
    }

    // Appends input bytes [pos_, end) as character data: CR and CRLF become LF,
    // NUL becomes U+FFFD where HTML5 replaces it (everywhere but plain data).
    void AppendRaw(size_t end, bool replaceNul) {
        // pos_ itself stays put; the callers move it past the run.
        size_t i = pos_;
        while (i < end) {
            size_t plain = i;  // the run up to the next CR or NUL goes over as it is
            while (plain < end && s_[plain] != '\r' && s_[plain] != '\0') ++plain;
            text_.append(s_.data() + i, plain - i);
            if (plain == end) return;
            if (s_[plain] == '\r') {
                text_.push_back('\n');
                // For CR LF CR, the first CR takes the LF with it and the second stands alone,
                // which gives two LFs. Callers end a run at '<', '&' or the end of input, so a CR
                // LF pair is not split between two runs.
                i = plain + 1 < end && s_[plain + 1] == '\n' ? plain + 2 : plain + 1;
            } else {
                if (replaceNul)
                    text_.append(kReplacementChar);
                else
                    text_.push_back('\0');
                i = plain + 1;
            }
        }
    }

    // Like AppendRaw, with character references decoded. Looks no further than end,
    // so that a document of many short runs is read once.
    void AppendDecoded(size_t end, bool replaceNul) {
        const std::string_view run = s_.substr(0, end);
        while (pos_ < end) {
            const size_t amp = run.find('&', pos_);
            const size_t stop = amp == std::string_view::npos ? end : amp;
            AppendRaw(stop, replaceNul);
            pos_ = stop;
            // Decoded text goes straight to text_ and is not scanned again: "&#38;lt;" gives
            // "&lt;", and a CR written as "&#13;" stays a CR. At least one byte is consumed, so
            // the loop advances.
            if (pos_ < end) pos_ += DecodeCharacterReference(run, pos_, text_);
        }
    }

    void Data() {
        const size_t lt = s_.find('<', pos_);
        const size_t stop = lt == std::string_view::npos ? s_.size() : lt;
        AppendDecoded(stop, false);
        if (pos_ >= s_.size()) return;
        // pos_ at '<'
        const size_t next = pos_ + 1;
        if (next >= s_.size()) {
            text_.push_back('<');
            pos_ = next;
            return;
        }
        const char c = s_[next];
        if (IsAlpha(c)) {
            StartTag(next);
        } else if (c == '/') {
            EndTag(next + 1);
        } else if (c == '!') {
            MarkupDeclaration(next + 1);
        } else if (c == '?') {
            BogusComment(next);
        } else {
            // A '<' that opens nothing is text: "a < b" goes on in the same text_ and reaches the
            // sink as one token.
            text_.push_back('<');
            pos_ = next;
        }
    }

    // Reads a tag from its name at `at` to its '>'. Returns the position after the
    // '>' or npos at the end of input (the tag is then dropped), the lower-cased
    // name, whether it closes itself, and its first attributes (in attrs_).
    size_t ReadTag(size_t at, std::string& name, bool& selfClosing) {
        attrs_.clear();
        size_t i = at;
        while (i < s_.size() && !IsTagWs(s_[i]) && s_[i] != '/' && s_[i] != '>') {
            name.push_back(Lower(s_[i]));
            ++i;
        }
        selfClosing = false;
        while (i < s_.size()) {
            const char c = s_[i];
            if (IsTagWs(c)) {
                ++i;
            } else if (c == '>') {
                return i + 1;
            } else if (c == '/') {
                ++i;
                // Only a '/' directly before the '>' counts; "<br / >" leaves the flag false.
                selfClosing = i < s_.size() && s_[i] == '>';
            } else {
                // Attribute name (a leading '=' belongs to it), then optional value.
                const size_t nameAt = i;
                // The first byte is taken unchecked: "<a =b>" has one attribute, named "=b", with
                // an empty value.
                ++i;
                while (i < s_.size() && !IsTagWs(s_[i]) && s_[i] != '/' && s_[i] != '>' &&
                       s_[i] != '=')
                    ++i;
                Attribute attr{s_.substr(nameAt, i - nameAt), {}};
                while (i < s_.size() && IsTagWs(s_[i])) ++i;
                if (i < s_.size() && s_[i] == '=') {
                    ++i;
                    while (i < s_.size() && IsTagWs(s_[i])) ++i;
                    if (i < s_.size() && (s_[i] == '"' || s_[i] == '\'')) {
                        // A quoted value may hold '>' and white space, so only the same quote ends
                        // it. Without one the tag has no end, and everything from its '<' to the
                        // end of input is dropped.
                        const size_t close = s_.find(s_[i], i + 1);
                        if (close == std::string_view::npos) return std::string_view::npos;
                        attr.value = s_.substr(i + 1, close - i - 1);
                        i = close + 1;
                    } else {
                        // An unquoted value runs on through '/': "<a href=x/>" gives the value
                        // "x/", and the tag does not count as self-closing.
                        const size_t valueAt = i;
                        while (i < s_.size() && !IsTagWs(s_[i]) && s_[i] != '>') ++i;
                        attr.value = s_.substr(valueAt, i - valueAt);
                    }
                }
                // Attributes past the limit are still parsed, since a quoted value may hide a '>',
                // but they are not stored.
                if (attrs_.size() < kMaxTagAttributes) attrs_.push_back(attr);
            }
        }
        return std::string_view::npos;
    }

    void StartTag(size_t nameAt) {
        Flush();
        std::string name;
        bool selfClosing = false;
        const size_t end = ReadTag(nameAt, name, selfClosing);
        if (end == std::string_view::npos) {
            pos_ = s_.size();
            return;
        }
        pos_ = end;
        sink_.OnTag({name, false, attrs_});
        if (!selfClosing) {
            // The text before the tag was flushed above, under the old model. rawTag_ keeps the
            // name whose end tag will end the content; a self-closed tag leaves the model at Data.
            model_ = ModelOf(name);
            if (model_ != ContentModel::Data) rawTag_ = name;
        }
    }

    void EndTag(size_t at) {
        if (at >= s_.size()) {  // "</" at the end of input is text
            text_.append("</");
            pos_ = at;
            return;
        }
        if (s_[at] == '>') {  // "</>" is dropped
            // Nothing is flushed here, so "a</>b" reaches the sink as the single token "ab".
            pos_ = at + 1;
            return;
        }
        if (!IsAlpha(s_[at])) {
            BogusComment(at);
            return;
        }
        Flush();
        std::string name;
        bool selfClosing = false;
        const size_t end = ReadTag(at, name, selfClosing);
        pos_ = end == std::string_view::npos ? s_.size() : end;
        if (end != std::string_view::npos) sink_.OnTag({name, true, {}});
    }

    void MarkupDeclaration(size_t at) {
        if (s_.substr(at).starts_with("--")) {
            Comment(at + 2);
        } else {
            BogusComment(at);  // doctype, CDATA outside foreign content, anything else
        }
    }

    // Comment body from `at`; ends at "-->", "--!>", or at once for "<!-->" / "<!--->".
    void Comment(size_t at) {
        Flush();
        std::string_view rest = s_.substr(at);
        if (rest.starts_with(">")) {
            pos_ = at + 1;
            return;
        }
        if (rest.starts_with("->")) {
            pos_ = at + 2;
            return;
        }
        // Starting at the first body byte lets "<!---->" end at once: neither test above matches
        // its remaining "-->", but the loop does at i == at. An unclosed comment takes the rest of
        // the input.
        for (size_t i = at; i < s_.size(); ++i) {
            if (s_[i] != '-') continue;
            std::string_view t = s_.substr(i);
            if (t.starts_with("-->")) {
                pos_ = i + 3;
                return;
            }
            if (t.starts_with("--!>")) {
                pos_ = i + 4;
                return;
            }
        }
        pos_ = s_.size();
    }

    void BogusComment(size_t at) {
        Flush();
        const size_t gt = s_.find('>', at);
        pos_ = gt == std::string_view::npos ? s_.size() : gt + 1;
    }

    // True when an end tag of the current raw-text element starts at `at` ("</name"
    // followed by white space, '/' or '>').
    bool IsAppropriateEndTag(size_t at) const {
        if (!s_.substr(at).starts_with("</")) return false;
        if (!StartsWithNoCase(s_, at + 2, rawTag_)) return false;
        const size_t after = at + 2 + rawTag_.size();
        // The byte after the name is required: with rawTag_ "title", neither "</titles>" nor a
        // "</title" cut off by the end of input counts.
        return after < s_.size() && (IsTagWs(s_[after]) || s_[after] == '/' || s_[after] == '>');
    }

    // Leaves the raw-text content at `at` (an appropriate end tag).
    void CloseRawContent(size_t at, bool decode) {
        if (decode)
            AppendDecoded(at, true);
        else
            AppendRaw(at, true);
        pos_ = at;
        // Has to come before the switch to Data below, or a script's text would be reported
        // without its flag.
        Flush();
        std::string name;
        bool selfClosing = false;
        const size_t end = ReadTag(at + 2, name, selfClosing);
        pos_ = end == std::string_view::npos ? s_.size() : end;
        model_ = ContentModel::Data;
        if (end != std::string_view::npos) sink_.OnTag({name, true, {}});
    }

    void RawContent(bool decode) {
        // A "</" that is not this element's own end tag belongs to the content, so the search goes
        // on past it.
        for (size_t i = s_.find("</", pos_); i != std::string_view::npos;
             i = s_.find("</", i + 1)) {
            if (IsAppropriateEndTag(i)) {
                CloseRawContent(i, decode);
                return;
            }
        }
        if (decode)
            AppendDecoded(s_.size(), true);
        else
            AppendRaw(s_.size(), true);
        pos_ = s_.size();
    }

    // Script data with its escaped ("<!--") and double-escaped ("<script" inside
    // the escape) states, in which "</script" does not end the element.
    void ScriptContent() {
        // In "<!--<script>a</script>b--></script>" the states run Escaped, DoubleEscaped, back to
        // Escaped at the first "</script", Normal at "-->", and the last "</script>" ends the
        // element. In the Escaped state alone, an end tag still closes it.
        enum { Normal, Escaped, DoubleEscaped } state = Normal;
        size_t i = pos_;
        while (i < s_.size()) {
            const char c = s_[i];
            if (c != '<' && c != '-') {
                ++i;
                continue;
            }
            std::string_view t = s_.substr(i);
            if (state == Normal) {
                if (t.starts_with("<!--")) {
                    state = Escaped;
                    i += 4;
                    continue;
                }
                if (IsAppropriateEndTag(i)) {
                    CloseRawContent(i, false);
                    return;
                }
            } else if (state == Escaped) {
                if (t.starts_with("-->")) {
                    state = Normal;
                    i += 3;
                    continue;
                }
                if (IsAppropriateEndTag(i)) {
                    CloseRawContent(i, false);
                    return;
                }
                if (t.starts_with("<") && StartsWithNoCase(s_, i + 1, "script") &&
                    i + 7 < s_.size() &&
                    (IsTagWs(s_[i + 7]) || s_[i + 7] == '/' || s_[i + 7] == '>')) {
                    state = DoubleEscaped;
                    i += 7;
                    continue;
                }
            } else {
                if (t.starts_with("-->")) {
                    state = Normal;
                    i += 3;
                    continue;
                }
                if (IsAppropriateEndTag(i)) {
                    state = Escaped;
                    // Steps over the eight bytes of "</script"; this end tag closes only the inner
                    // "<script", and the element goes on.
                    i += 8;
                    continue;
                }
            }
            ++i;
        }
        // Without an end tag the rest of the input is script text. model_ stays ScriptData, so the
        // final Flush in Run still marks it as such.
        AppendRaw(s_.size(), true);
        pos_ = s_.size();
    }

    std::string_view s_;
    HtmlTokenSink& sink_;
    std::vector<Attribute> attrs_;  // of the tag read last
    size_t pos_ = 0;
    ContentModel model_ = ContentModel::Data;
    std::string rawTag_;
    std::string text_;
};

}  // namespace

void TokenizeHtml(std::string_view document, HtmlTokenSink& sink) {
    Tokenizer(document, sink).Run();
}

bool AttributeValue(const Tag& tag, std::string_view lowerName, std::string& value) {
    for (const Attribute& a : tag.attributes) {
        // The sizes are compared first because a prefix match alone would take "hrefs" for "href".
        // The first of several equal names wins, and value is cleared only on a match, so a false
        // return leaves it as it was.
        if (a.name.size() != lowerName.size() || !StartsWithNoCase(a.name, 0, lowerName)) continue;
        value.clear();
        for (size_t i = 0; i < a.value.size();) {
            const size_t amp = a.value.find('&', i);
            const size_t stop = amp == std::string_view::npos ? a.value.size() : amp;
            value.append(a.value.substr(i, stop - i));
            i = stop;
            if (i < a.value.size()) i += DecodeCharacterReference(a.value, i, value);
        }
        return true;
    }
    return false;
}

}  // namespace dlp::doctotext::html
