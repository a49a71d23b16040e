#include "doctotext/docextractor/JsonStringScanner.hpp"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/Utf8.hpp"

namespace dlp::doctotext {
namespace {

constexpr const char* kTooDeep =
    "The JSON document was too deep (too many nested objects and arrays)";

bool IsWhitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where a piece's whole characters end: before the last character when its bytes
// go on past the piece.
const char* WholeCharactersEnd(const char* begin, const char* end) {
    for (size_t back = 1; back <= 3 && back <= static_cast<size_t>(end - begin); ++back) {
        const auto c = static_cast<unsigned char>(*(end - back));
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        if (Utf8LeadLength(c) > back) return end - back;
        break;
    }
    return end;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first byte that ends a run of a string's plain text: '"', '\' or a control
// character.
const char* StringRunEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                         _mm_cmpeq_epi8(_mm_max_epu8(x, control), control));
        if (const int mask = _mm_movemask_epi8(stop); mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    return p;
}

char Unescaped(char c) {
    switch (c) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

}  // namespace

bool JsonStringScanner::Feed(std::string_view bytes, std::string& out) {
    if (!error_.empty()) return false;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (carried_ > 0) {
        // Complete the character the last piece cut, then read it on its own.
        const size_t length = Utf8LeadLength(carry_[0]);
        const size_t take = std::min(length - carried_, bytes.size());
        std::memcpy(carry_ + carried_, p, take);
        carried_ += take;
        p += take;
        if (carried_ < length) return true;
        const auto* c = reinterpret_cast<const char*>(carry_);
        if (!simdjson::validate_utf8(c, carried_)) return Fail("invalid UTF-8");
        const size_t n = carried_;
        carried_ = 0;
        if (!Scan(c, c + n, out)) return false;
    }
    const char* whole = WholeCharactersEnd(p, end);
    if (!simdjson::validate_utf8(p, static_cast<size_t>(whole - p))) return Fail("invalid UTF-8");
    if (!Scan(p, whole, out)) return false;
    carried_ = static_cast<size_t>(end - whole);
    std::memcpy(carry_, whole, carried_);
    return true;
}

bool JsonStringScanner::Finish() {
    if (!error_.empty()) return false;
    if (carried_ > 0) return Fail("invalid UTF-8: the last character is cut");
    if (open_.empty() && EndsNumber()) AfterValue();
    if (state_ == State::Done) return true;
    return Fail(state_ == State::Value ? "no value" : "the document ends inside its value");
}

bool JsonStringScanner::Fail(const char* what) {
    error_ = std::string(what) + " at byte " + std::to_string(offset_);
    return false;
}

void JsonStringScanner::Open(char container) {
    open_.push_back(container);
    state_ = container == '[' ? State::ValueOrClose : State::KeyOrClose;
}

void JsonStringScanner::AfterValue() {
    state_ = open_.empty() ? State::Done : State::CommaOrClose;
}

bool JsonStringScanner::Close(char container) {
    if (open_.empty() || open_.back() != container) return Fail("a bracket that does not match");
    open_.pop_back();
    AfterValue();
    return true;
}

bool JsonStringScanner::EndsNumber() const {
    return state_ == State::NumberZero || state_ == State::NumberInt ||
           state_ == State::NumberFrac || state_ == State::NumberExp;
}

void JsonStringScanner::AppendCodePoint(uint32_t cp, std::string& out) const {
    if (!key_) AppendUtf8(out, static_cast<char32_t>(cp));
}

const char* JsonStringScanner::ScanString(const char* p, const char* end, std::string& out) {
    const char* run = p;
    p = StringRunEnd(p, end);
    if (!key_) out.append(run, static_cast<size_t>(p - run));
    offset_ += static_cast<uint64_t>(p - run);
    if (p == end) return p;
    if (*p == '"') {
        if (key_) {
            state_ = State::Colon;
        } else {
            out.push_back(' ');
            AfterValue();
        }
    } else if (*p == '\\') {
        state_ = State::Escape;
    } else {
        Fail("a control character in a string");
        return nullptr;
    }
    ++offset_;
    return p + 1;
}

bool JsonStringScanner::Scan(const char* p, const char* end, std::string& out) {
    while (p < end) {
        if (state_ == State::String) {
            p = ScanString(p, end, out);
            if (p == nullptr) return false;
            continue;
        }
        const char c = *p;
        switch (state_) {
            case State::Value:
            case State::ValueOrClose:
                if (IsWhitespace(c)) break;
                if (c == ']' && state_ == State::ValueOrClose) {
                    if (!Close('[')) return false;
                    break;
                }
                if (open_.size() > maxDepth_) return Fail(kTooDeep);
                if (c == '{' || c == '[') {
                    Open(c);
                } else if (c == '"') {
                    key_ = false;
                    state_ = State::String;
                } else if (c == 't' || c == 'f' || c == 'n') {
                    literal_ = c == 't' ? "rue" : c == 'f' ? "alse" : "ull";
                    state_ = State::Literal;
                } else if (c == '-') {
                    state_ = State::NumberMinus;
                } else if (IsDigit(c)) {
                    state_ = c == '0' ? State::NumberZero : State::NumberInt;
                } else {
                    return Fail("not a value");
                }
                break;
            case State::KeyOrClose:
            case State::Key:
                if (IsWhitespace(c)) break;
                if (c == '}' && state_ == State::KeyOrClose) {
                    if (!Close('{')) return false;
                } else if (c == '"') {
                    key_ = true;
                    state_ = State::String;
                } else {
                    return Fail("not a member name");
                }
                break;
            case State::Colon:
                if (IsWhitespace(c)) break;
                if (c != ':') return Fail("no ':' after a member name");
                state_ = State::Value;
                break;
            case State::CommaOrClose:
                if (IsWhitespace(c)) break;
                if (c == ',') {
                    state_ = open_.back() == '[' ? State::Value : State::Key;
                } else if (c == ']' || c == '}') {
                    if (!Close(c == ']' ? '[' : '{')) return false;
                } else {
                    return Fail("no ',' or closing bracket after a value");
                }
                break;
            case State::Done:
                if (!IsWhitespace(c)) return Fail("more after the document's value");
                break;
            case State::Literal:
                if (c != literal_.front()) return Fail("not a literal");
                literal_.remove_prefix(1);
                if (literal_.empty()) AfterValue();
                break;
            case State::Escape:
                if (c == 'u') {
                    hex_ = 0;
                    hexDigits_ = 0;
                    state_ = State::Hex;
                } else if (const char u = Unescaped(c); u != 0) {
                    if (!key_) out.push_back(u);
                    state_ = State::String;
                } else {
                    return Fail("an unknown escape");
                }
                break;
            case State::Hex:
            case State::LowHex: {
                const int v = HexValue(c);
                if (v < 0) return Fail("not a hexadecimal digit in \\u");
                hex_ = hex_ << 4 | static_cast<uint32_t>(v);
                if (++hexDigits_ < 4) break;
                if (state_ == State::LowHex) {
                    if (hex_ < 0xDC00 || hex_ > 0xDFFF) return Fail("a high surrogate alone");
                    AppendCodePoint(0x10000 + ((high_ - 0xD800) << 10) + (hex_ - 0xDC00), out);
                    state_ = State::String;
                } else if (hex_ >= 0xD800 && hex_ <= 0xDBFF) {
                    high_ = hex_;
                    state_ = State::LowBackslash;
                } else if (hex_ >= 0xDC00 && hex_ <= 0xDFFF) {
                    return Fail("a low surrogate alone");
                } else {
                    AppendCodePoint(hex_, out);
                    state_ = State::String;
                }
                break;
            }
            case State::LowBackslash:
                if (c != '\\') return Fail("a high surrogate alone");
                state_ = State::LowU;
                break;
            case State::LowU:
                if (c != 'u') return Fail("a high surrogate alone");
                hex_ = 0;
                hexDigits_ = 0;
                state_ = State::LowHex;
                break;
            case State::NumberMinus:
                if (!IsDigit(c)) return Fail("no digit after '-'");
                state_ = c == '0' ? State::NumberZero : State::NumberInt;
                break;
            case State::NumberDot:
                if (!IsDigit(c)) return Fail("no digit after '.'");
                state_ = State::NumberFrac;
                break;
            case State::NumberE:
                if (c == '+' || c == '-') {
                    state_ = State::NumberESign;
                    break;
                }
                [[fallthrough]];
            case State::NumberESign:
                if (!IsDigit(c)) return Fail("no digit in an exponent");
                state_ = State::NumberExp;
                break;
            case State::NumberZero:
            case State::NumberInt:
            case State::NumberFrac:
            case State::NumberExp:
                if (IsDigit(c) && state_ != State::NumberZero) break;
                if (c == '.' && state_ != State::NumberFrac && state_ != State::NumberExp) {
                    state_ = State::NumberDot;
                    break;
                }
                if ((c == 'e' || c == 'E') && state_ != State::NumberExp) {
                    state_ = State::NumberE;
                    break;
                }
                AfterValue();  // the number ended before c: c is read in the new state
                continue;
            case State::String:
                break;  // read above
        }
        ++p;
        ++offset_;
    }
    return true;
}

}  // namespace dlp::doctotext
