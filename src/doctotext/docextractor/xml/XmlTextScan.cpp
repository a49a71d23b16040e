#include "doctotext/docextractor/xml/XmlTextScan.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "common/Utf8.hpp"

namespace dlp::doctotext::xml {
namespace {

using Byte = uint8_t;

// What reading one token from the window gave.
enum class Got {
    Token,  // read; the position moved past it
    More,   // the window ends inside it; the position stays where the token began
    Leave,  // outside the subset, or not well formed
};

using Table = std::array<bool, 256>;

// Bytes that end a run of plain character data: markup, references, CR (normalised),
// ']' (which may begin "]]>"), control characters and the bytes of UTF-8 sequences.
constexpr Table kTextStop = [] {
    Table t{};
    for (int c = 0; c < 256; ++c)
        t[c] = c < 0x20 || c >= 0x80 || c == '<' || c == '&' || c == '\r' || c == ']';
    t['\t'] = t['\n'] = false;
    return t;
}();

// The same for attribute values (where CR and ']' are plain) and for the bodies of
// comments, processing instructions and CDATA sections (ended by the one byte given).
constexpr Table StopsAt(std::string_view ends) {
    Table t{};
    for (int c = 0; c < 256; ++c)
        t[c] = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x80;
    for (char c : ends) t[static_cast<Byte>(c)] = true;
    return t;
}
constexpr Table kQuotStop = StopsAt("<&\"");
constexpr Table kAposStop = StopsAt("<&'");
constexpr Table kCommentStop = StopsAt("-");
constexpr Table kPiStop = StopsAt("?");
constexpr Table kCdataStop = StopsAt("]\r");

constexpr Table kNameStart = [] {
    Table t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = true;
    t['_'] = true;
    return t;
}();
constexpr Table kNameChar = [] {
    Table t = kNameStart;
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    t['.'] = t['-'] = t[':'] = true;
    return t;
}();

bool IsSpace(Byte c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A character of the XML character range.
bool IsXmlChar(uint32_t v) {
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
           (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
}

// Steps q over the multi-byte UTF-8 sequence at q when it is one XML character (no
// overlong form, surrogate, U+FFFE or U+FFFF).
Got Utf8Char(const Byte*& q, const Byte* e) {
    const Byte b0 = *q;
    int len = 0;
    Byte lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return Got::Leave;
    }
    for (int i = 1; i < len; ++i) {
        if (q + i == e) return Got::More;
        const Byte b = q[i];
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return Got::Leave;
    }
    if (b0 == 0xEF && q[1] == 0xBF && q[2] >= 0xBE) return Got::Leave;
    q += len;
    return Got::Token;
}

// Steps q over the byte that stopped a run of a body or a value and is not one of its
// ends: only a multi-byte character may continue the run.
Got BodyByte(const Byte*& q, const Byte* e) {
    return *q >= 0x80 ? Utf8Char(q, e) : Got::Leave;
}

// Steps q over the literal when the window starts with it.
Got Literal(const Byte*& q, const Byte* e, std::string_view literal) {
    const size_t have = std::min(static_cast<size_t>(e - q), literal.size());
    if (std::memcmp(q, literal.data(), have) != 0) return Got::Leave;
    if (have < literal.size()) return Got::More;
    q += literal.size();
    return Got::Token;
}

Got SkipSpace(const Byte*& q, const Byte* e) {
    while (q < e && IsSpace(*q)) ++q;
    return q < e ? Got::Token : Got::More;
}

Got Name(const Byte*& q, const Byte* e, std::string_view& name) {
    const Byte* s = q;
    if (s == e) return Got::More;
    if (!kNameStart[*s]) return Got::Leave;
    const Byte* t = s + 1;
    while (t < e && kNameChar[*t]) ++t;
    if (t == e) return Got::More;  // the name may go on
    name = std::string_view(reinterpret_cast<const char*>(s), static_cast<size_t>(t - s));
    q = t;
    return Got::Token;
}

// A reference at q ('&'): its character appended to out when out is given.
Got Reference(const Byte*& q, const Byte* e, std::string* out) {
    constexpr size_t kLongest = 12;  // "&#x" + 8 digits + ';'
    const size_t window = std::min(static_cast<size_t>(e - q), kLongest);
    const auto* semi = static_cast<const Byte*>(std::memchr(q, ';', window));
    if (!semi) return window < kLongest ? Got::More : Got::Leave;
    const std::string_view body(reinterpret_cast<const char*>(q + 1),
                                static_cast<size_t>(semi - q - 1));
    if (body.starts_with('#')) {
        const bool hex = body.starts_with("#x");
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) return Got::Leave;
        uint32_t v = 0;
        for (char d : digits) {
            int n = -1;
            if (d >= '0' && d <= '9') n = d - '0';
            if (hex && d >= 'a' && d <= 'f') n = d - 'a' + 10;
            if (hex && d >= 'A' && d <= 'F') n = d - 'A' + 10;
            if (n < 0) return Got::Leave;
            v = v * (hex ? 16 : 10) + static_cast<uint32_t>(n);
            if (v > 0x10FFFF) return Got::Leave;
        }
        if (!IsXmlChar(v)) return Got::Leave;
        if (out) AppendUtf8(*out, v);
    } else {
        static constexpr struct {
            std::string_view name;
            char c;
        } kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        const auto* found = std::find_if(std::begin(kPredefined), std::end(kPredefined),
                                         [&](const auto& p) { return p.name == body; });
        if (found == std::end(kPredefined)) return Got::Leave;
        if (out) *out += found->c;
    }
    q = semi + 1;
    return Got::Token;
}

class Scanner {
  public:
    Scanner(std::string& text, size_t maxDepth) : text_(text), maxDepth_(maxDepth) {}

    // Reads the tokens at the start of the window: the bytes consumed (whole tokens, and
    // character data up to where it may be cut), or nothing when the document leaves
    // the subset. With last the window holds the rest of the document, and a count
    // means the whole document was read.
    std::optional<size_t> Scan(std::string_view window, bool last) {
        const auto* const begin = reinterpret_cast<const Byte*>(window.data());
        const Byte* const e = begin + window.size();
        atDocumentStart_ = consumed_ == 0 ? begin : nullptr;
        const Byte* p = begin;
        Got got = Got::Token;
        while (p < e && got == Got::Token) {
            if (*p == '<')
                got = Markup(p, e);
            else if (!starts_.empty())
                got = Text(p, e);
            else
                got = Space(p, e);
        }
        const auto used = static_cast<size_t>(p - begin);
        consumed_ += used;
        if (got == Got::Leave) return std::nullopt;
        if (last && (got == Got::More || !rootSeen_ || !starts_.empty())) return std::nullopt;
        return used;
    }

  private:
    // White space between the top-level items; anything else there is an error.
    Got Space(const Byte*& p, const Byte* e) {
        while (p < e && IsSpace(*p)) ++p;
        return p < e && *p != '<' ? Got::Leave : Got::Token;
    }

    Got Text(const Byte*& p, const Byte* e) {
        const Byte* q = p;
        Got got = Got::Token;
        while (q < e) {
            const Byte* run = q;
            while (q < e && !kTextStop[*q]) ++q;
            if (q >= e || *q >= 0x80 || *q == ']') {
                got = q < e ? Special(q, e) : Got::Token;
                Emit(run, q);
                if (got != Got::Token) break;
                continue;
            }
            Emit(run, q);
            if (*q == '<') break;
            if (*q == '&') {
                got = Reference(q, e, &text_);
            } else if (*q == '\r') {
                got = LineEnd(q, e);
            } else {
                got = Got::Leave;
            }
            if (got != Got::Token) break;
        }
        p = q;
        return got;
    }

    // A character that continues a run: a multi-byte character, or a ']' not
    // beginning "]]>".
    static Got Special(const Byte*& q, const Byte* e) {
        if (*q >= 0x80) return Utf8Char(q, e);
        if (q + 1 == e || (q[1] == ']' && q + 2 == e)) return Got::More;
        if (q[1] == ']' && q[2] == '>') return Got::Leave;
        ++q;
        return Got::Token;
    }

    // CR LF or a lone CR at q, given as one LF.
    Got LineEnd(const Byte*& q, const Byte* e) {
        if (q + 1 == e) return Got::More;
        text_ += '\n';
        q += q[1] == '\n' ? 2 : 1;
        return Got::Token;
    }

    void Emit(const Byte* from, const Byte* to) {
        text_.append(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
    }

    Got Markup(const Byte*& p, const Byte* e) {
        if (e - p < 2) return Got::More;
        switch (p[1]) {
            case '/':
                return EndTag(p, e);
            case '?':
                return Instruction(p, e);
            case '!':
                return Bang(p, e);
            default:
                return StartTag(p, e);
        }
    }

    Got StartTag(const Byte*& p, const Byte* e) {
        if (!starts_.empty() ? starts_.size() >= maxDepth_ : rootSeen_ || maxDepth_ == 0)
            return Got::Leave;
        const Byte* q = p + 1;
        std::string_view name;
        if (Got g = Name(q, e, name); g != Got::Token) return g;
        // The attributes' names, for duplicates; left unset past count.
        constexpr size_t kMaxAttributes = 64;
        const char* attributeNames[kMaxAttributes];
        size_t attributeLengths[kMaxAttributes];
        size_t count = 0;
        bool empty = false;
        for (;;) {
            const Byte* const s = q;
            if (Got g = SkipSpace(q, e); g != Got::Token) return g;
            if (*q == '>') {
                ++q;
                break;
            }
            if (*q == '/') {
                if (Got g = Literal(q, e, "/>"); g != Got::Token) return g;
                empty = true;
                break;
            }
            if (q == s || count == kMaxAttributes) return Got::Leave;
            std::string_view attribute;
            if (Got g = Name(q, e, attribute); g != Got::Token) return g;
            for (size_t i = 0; i < count; ++i)
                if (std::string_view(attributeNames[i], attributeLengths[i]) == attribute)
                    return Got::Leave;
            attributeNames[count] = attribute.data();
            attributeLengths[count++] = attribute.size();
            if (Got g = SkipSpace(q, e); g != Got::Token) return g;
            if (*q++ != '=') return Got::Leave;
            if (Got g = SkipSpace(q, e); g != Got::Token) return g;
            if (Got g = Value(q, e); g != Got::Token) return g;
        }
        rootSeen_ = true;
        if (!empty) {
            starts_.push_back(names_.size());
            names_ += name;
        }
        p = q;
        return Got::Token;
    }

    // A quoted attribute value at q.
    static Got Value(const Byte*& q, const Byte* e) {
        if (*q != '"' && *q != '\'') return Got::Leave;
        const Table& stop = *q == '"' ? kQuotStop : kAposStop;
        const Byte quote = *q++;
        for (;;) {
            while (q < e && !stop[*q]) ++q;
            if (q == e) return Got::More;
            if (*q == quote) {
                ++q;
                return Got::Token;
            }
            if (*q == '<') return Got::Leave;
            Got g = *q == '&' ? Reference(q, e, nullptr) : BodyByte(q, e);
            if (g != Got::Token) return g;
        }
    }

    Got EndTag(const Byte*& p, const Byte* e) {
        if (starts_.empty()) return Got::Leave;
        const Byte* q = p + 2;
        std::string_view name;
        if (Got g = Name(q, e, name); g != Got::Token) return g;
        if (name != std::string_view(names_).substr(starts_.back())) return Got::Leave;
        if (Got g = SkipSpace(q, e); g != Got::Token) return g;
        if (*q != '>') return Got::Leave;
        names_.resize(starts_.back());
        starts_.pop_back();
        p = q + 1;
        return Got::Token;
    }

    // A comment, or a CDATA section inside an element.
    Got Bang(const Byte*& p, const Byte* e) {
        const Byte* q = p;
        if (Got g = Literal(q, e, "<!--"); g != Got::Leave) {
            if (g == Got::More) return g;
            // The body ends at the first "--", which must close the comment.
            for (;;) {
                if (Got b = Body(q, e, kCommentStop); b != Got::Token) return b;
                if (e - q < 3) return Got::More;
                if (q[1] == '-') break;
                ++q;
            }
            if (q[2] != '>') return Got::Leave;
            p = q + 3;
            return Got::Token;
        }
        if (starts_.empty()) return Got::Leave;
        if (Got g = Literal(q, e, "<![CDATA["); g != Got::Token) return g;
        const size_t mark = text_.size();
        const Got got = CdataBody(q, e);
        if (got != Got::Token) {
            text_.resize(mark);
            return got;
        }
        p = q;
        return Got::Token;
    }

    Got CdataBody(const Byte*& q, const Byte* e) {
        for (;;) {
            const Byte* run = q;
            Got b = Body(q, e, kCdataStop);
            Emit(run, q);
            if (b != Got::Token) return b;
            if (*q == '\r') {
                if (Got g = LineEnd(q, e); g != Got::Token) return g;
                continue;
            }
            if (e - q < 3) return Got::More;
            if (q[1] == ']' && q[2] == '>') {
                q += 3;
                return Got::Token;
            }
            text_ += ']';
            ++q;
        }
    }

    // Steps q over body bytes up to the next of the table's ends (its printable stops,
    // and CR where it is one).
    static Got Body(const Byte*& q, const Byte* e, const Table& stop) {
        for (;;) {
            while (q < e && !stop[*q]) ++q;
            if (q == e) return Got::More;
            if (*q >= 0x20 && *q < 0x80) return Got::Token;
            if (*q == '\r') return Got::Token;
            if (Got g = BodyByte(q, e); g != Got::Token) return g;
        }
    }

    // A processing instruction; the XML declaration at the very start.
    Got Instruction(const Byte*& p, const Byte* e) {
        const Byte* q = p + 2;
        std::string_view target;
        if (Got g = Name(q, e, target); g != Got::Token) return g;
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
            (target[2] | 0x20) == 'l')
            return p == atDocumentStart_ && target == "xml" ? Declaration(p, e) : Got::Leave;
        // The target is followed by the end, or by white space and a body.
        if (*q == '?') {
            if (Got g = Literal(q, e, "?>"); g != Got::Token) return g;
            p = q;
            return Got::Token;
        }
        if (!IsSpace(*q)) return Got::Leave;
        for (;;) {
            if (Got b = Body(q, e, kPiStop); b != Got::Token) return b;
            if (e - q < 2) return Got::More;
            if (q[1] == '>') break;
            ++q;
        }
        p = q + 2;
        return Got::Token;
    }

    // version 1.0, then optionally encoding UTF-8 and standalone, as the declaration
    // is written by nearly everything that writes XML.
    Got Declaration(const Byte*& p, const Byte* e) {
        constexpr size_t kLongest = 128;
        const size_t window = std::min(static_cast<size_t>(e - p), kLongest);
        const auto* end = static_cast<const Byte*>(memmem(p, window, "?>", 2));
        if (!end) return window < kLongest ? Got::More : Got::Leave;
        const Byte* q = p + 5;
        auto pseudoAttribute = [&](std::string_view name,
                                   std::initializer_list<std::string_view> values) {
            const Byte* const s = q;
            while (q < end && IsSpace(*q)) ++q;
            if (q == s || Literal(q, end, name) != Got::Token) return false;
            while (q < end && IsSpace(*q)) ++q;
            if (Literal(q, end, "=") != Got::Token) return false;
            while (q < end && IsSpace(*q)) ++q;
            if (q == end || (*q != '"' && *q != '\'')) return false;
            const Byte quote = *q++;
            const auto* close = static_cast<const Byte*>(std::memchr(q, quote, end - q));
            if (!close) return false;
            const std::string_view value(reinterpret_cast<const char*>(q),
                                         static_cast<size_t>(close - q));
            q = close + 1;
            return std::find(values.begin(), values.end(), value) != values.end();
        };
        if (!pseudoAttribute("version", {"1.0"})) return Got::Leave;
        const Byte* const afterVersion = q;
        if (!pseudoAttribute("encoding", {"UTF-8", "utf-8"})) q = afterVersion;
        const Byte* const afterEncoding = q;
        if (!pseudoAttribute("standalone", {"yes", "no"})) q = afterEncoding;
        while (q < end && IsSpace(*q)) ++q;
        if (q != end) return Got::Leave;
        p = end + 2;
        return Got::Token;
    }

    std::string& text_;
    const size_t maxDepth_;
    std::string names_;           // the names of the open elements, one after another
    std::vector<size_t> starts_;  // where each open element's name starts in names_
    bool rootSeen_ = false;
    uint64_t consumed_ = 0;                  // bytes of the document consumed before this window
    const Byte* atDocumentStart_ = nullptr;  // the window's start, when that is the document's
};

// The buffer a source is read into grows from kFirstBuffer while a token (a tag, a
// comment, a CDATA section) is held over from one read to the next: a token longer
// than kMaxCarry is left to the strict parser.
constexpr size_t kFirstBuffer = 64 * 1024;
constexpr size_t kMaxCarry = 1024 * 1024;

}  // namespace

bool ScanXmlText(std::string_view document, std::string& text, size_t maxDepth) {
    return Scanner(text, maxDepth).Scan(document, true).has_value();
}

bool ScanXmlText(ByteSource& source, std::string& text, size_t maxDepth) {
    Scanner scanner(text, maxDepth);
    std::string buffer(kFirstBuffer, '\0');
    size_t held = 0;
    for (;;) {
        if (held > buffer.size() / 2) buffer.resize(buffer.size() * 2);
        auto n = source.Read(buffer.data() + held, buffer.size() - held);
        if (!n) return false;
        held += *n;
        const bool last = *n == 0;
        const auto used = scanner.Scan(std::string_view(buffer.data(), held), last);
        if (!used) return false;
        if (last) return true;
        held -= *used;
        if (held > kMaxCarry) return false;
        std::memmove(buffer.data(), buffer.data() + *used, held);
    }
}

}  // namespace dlp::doctotext::xml
