/*
 * Checks a window against the JSON grammar in one pass, without building values. A loop over the
 * token expected next drives the scanners for strings, numbers and literals, and a stack of open
 * brackets decides what may follow a value. The scanners advance the caller's index and tell
 * whether their token was complete, cut or invalid; a cut token is accepted when the content is
 * known to go on.
 */
#include "doctotext/fileidentify/JsonPrefix.hpp"

#include <string>

#include "common/HexDigit.hpp"

namespace dlp::doctotext {
namespace {

// KeyOrClose and ValueOrClose hold only right after an opening bracket, where an empty container
// may close. After a comma the plain Key or Value is expected, so [1,] is rejected.
enum class Expect { Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose, Done };
// How a token scan ended: complete, cut by the end of the window, or invalid.
enum class Scan { Complete, Cut, Invalid };

bool IsWs(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// A string starting at s[i] == '"'; on Complete, i is past the closing quote.
Scan ScanString(std::string_view s, size_t& i) {
    for (++i; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"') {
            ++i;
            return Scan::Complete;
        }
        // Being unsigned, bytes from 0x80 up do not fall under this test: UTF-8 text passes, and
        // only raw control characters fail.
        if (c < 0x20) return Scan::Invalid;
        if (c != '\\') continue;
        if (++i >= s.size()) return Scan::Cut;
        switch (s[i]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u':
                for (int k = 0; k < 4; ++k) {
                    if (++i >= s.size()) return Scan::Cut;
                    if (HexDigitValue(s[i]) < 0) return Scan::Invalid;
                }
                break;
            default:
                return Scan::Invalid;
        }
    }
    return Scan::Cut;
}

// A number; Cut means the window ended inside it, with `complete` telling whether
// what was read is already a whole number.
Scan ScanNumber(std::string_view s, size_t& i, bool& complete) {
    complete = false;
    auto atEnd = [&] { return i >= s.size(); };
    // Steps past the sign before testing for the end, so a lone minus there is cut, with complete
    // still false.
    if (s[i] == '-' && (++i, atEnd())) return Scan::Cut;
    // A leading zero stands alone. Of 012 only the 0 is read here, and the caller then rejects the
    // 1, since no state after a value accepts a digit.
    if (s[i] == '0') {
        ++i;
    } else if (IsDigit(s[i])) {
        while (!atEnd() && IsDigit(s[i])) ++i;
    } else {
        return Scan::Invalid;
    }
    complete = true;
    if (atEnd()) return Scan::Cut;
    if (s[i] == '.') {
        // Falls back to false until a digit follows the point: a window ending in 12 holds a whole
        // number, one ending in 12. does not, and 12.5 is whole again.
        complete = false;
        if (++i, atEnd()) return Scan::Cut;
        if (!IsDigit(s[i])) return Scan::Invalid;
        while (!atEnd() && IsDigit(s[i])) ++i;
        complete = true;
        if (atEnd()) return Scan::Cut;
    }
    if (s[i] == 'e' || s[i] == 'E') {
        // The same for an exponent: 1e and 1e+ are unfinished, 1e+5 is whole.
        complete = false;
        if (++i, atEnd()) return Scan::Cut;
        if (s[i] == '+' || s[i] == '-') {
            if (++i, atEnd()) return Scan::Cut;
        }
        if (!IsDigit(s[i])) return Scan::Invalid;
        while (!atEnd() && IsDigit(s[i])) ++i;
        complete = true;
        if (atEnd()) return Scan::Cut;
    }
    return Scan::Complete;
}

Scan ScanLiteral(std::string_view s, size_t& i) {
    // The caller has already seen t, f or n, so the last choice can only be null.
    std::string_view word = s[i] == 't' ? "true" : s[i] == 'f' ? "false" : "null";
    for (char c : word) {
        if (i >= s.size()) return Scan::Cut;
        if (s[i] != c) return Scan::Invalid;
        ++i;
    }
    return Scan::Complete;
}

}  // namespace

bool IsJsonWindow(std::string_view s, bool truncated) {
    std::string stack;  // '{' or '[' per open container; bounded by the window
    Expect expect = Expect::Value;
    bool seen = false;
    size_t i = 0;
    auto afterValue = [&] { expect = stack.empty() ? Expect::Done : Expect::CommaOrClose; };
    // A bracket closes only the kind on top of the stack, so [1} fails. The closed container then
    // counts as a finished value of the one around it.
    auto close = [&](char open) {
        if (stack.empty() || stack.back() != open) return false;
        stack.pop_back();
        afterValue();
        return true;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (IsWs(c)) {
            ++i;
            continue;
        }
        seen = true;
        switch (expect) {
            case Expect::Done:
                // Anything but whitespace after the top-level value fails, as in {} x, even in a
                // truncated window.
                return false;
            case Expect::Colon:
                if (c != ':') return false;
                ++i;
                expect = Expect::Value;
                continue;
            case Expect::CommaOrClose:
                ++i;
                if (c == ',') {
                    // This state is entered only while a container is open, so the stack has a top
                    // here.
                    expect = stack.back() == '[' ? Expect::Value : Expect::Key;
                    continue;
                }
                if (c == ']' ? close('[') : c == '}' ? close('{') : false) continue;
                return false;
            case Expect::KeyOrClose:
                if (c == '}') {
                    ++i;
                    // The result can be ignored: the state directly follows the push of this
                    // container's opening brace, so the top matches.
                    close('{');
                    continue;
                }
                [[fallthrough]];
            case Expect::Key: {
                if (c != '"') return false;
                const Scan r = ScanString(s, i);
                if (r == Scan::Invalid) return false;
                if (r == Scan::Cut) return truncated;
                expect = Expect::Colon;
                continue;
            }
            case Expect::ValueOrClose:
                if (c == ']') {
                    ++i;
                    close('[');
                    continue;
                }
                [[fallthrough]];
            case Expect::Value: {
                if (c == '{' || c == '[') {
                    stack.push_back(c);
                    ++i;
                    expect = c == '{' ? Expect::KeyOrClose : Expect::ValueOrClose;
                    continue;
                }
                Scan r;
                bool complete = false;  // only a number can be whole when cut
                if (c == '"')
                    r = ScanString(s, i);
                else if (c == '-' || IsDigit(c))
                    r = ScanNumber(s, i, complete);
                else if (c == 't' || c == 'f' || c == 'n')
                    r = ScanLiteral(s, i);
                else
                    return false;
                if (r == Scan::Invalid) return false;
                // A number has no closing mark, so the end of the content may also end it: 42
                // alone is accepted, but [42 is not, because its array is still open.
                if (r == Scan::Cut) return truncated || (complete && stack.empty());
                afterValue();
                continue;
            }
        }
    }
    // Whitespace alone is not JSON, even when the content goes on.
    if (!seen) return false;
    // A truncated window only has to be free of errors so far. Whole content must have finished
    // its top-level value: after {"a": a value is still expected, so it fails.
    return truncated || expect == Expect::Done;
}

bool IsJsonContainerWindow(std::string_view s, bool truncated) {
    size_t first = 0;
    while (first < s.size() && IsWs(s[first])) ++first;
    // Also turns away an empty or all-blank window, where first has reached the size.
    if (first == s.size() || (s[first] != '{' && s[first] != '[')) return false;
    return IsJsonWindow(s, truncated);
}

}  // namespace dlp::doctotext
