/*
 * Writes JSON text piece by piece into one string, putting in commas, line breaks and indents as
 * it goes. A stack holds one member count per open object or array; that count decides whether a
 * comma comes first and whether the closing bracket gets its own line. Key writes the separator
 * for a whole member and sets a flag, so the value that follows adds none. Nesting is not checked,
 * so callers must pair each Begin with its End and follow each Key with one value.
 */
#include "common/JsonWriter.hpp"

#include "common/Utf8.hpp"

namespace dlp {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
    out += "\\u";
    out += kHex[(code >> 12) & 0xF];
    out += kHex[(code >> 8) & 0xF];
    out += kHex[(code >> 4) & 0xF];
    out += kHex[code & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view raw) {
    // Valid UTF-8 lets the loop test bytes one at a time, since a quote, backslash or control byte
    // can't occur inside a multi-byte character.
    const std::string s = IsValidUtf8(raw) ? std::string(raw) : ToValidUtf8(raw);
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '<':
            case '>':
            case '&':
                appendUnicodeEscape(out, c);
                continue;
            default:
                break;
        }
        if (c < 0x20) {
            appendUnicodeEscape(out, c);
            continue;
        }
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            appendUnicodeEscape(out,
                                static_cast<unsigned char>(s[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
            // The loop's own increment skips the third byte.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    out += '"';
}

std::string JsonQuote(std::string_view s) {
    std::string out;
    AppendJsonString(out, s);
    return out;
}

void JsonWriter::newline(size_t depth) {
    // An empty indent means the compact layout, which has no line breaks.
    if (indent_.empty()) return;
    out_ += '\n';
    for (size_t i = 0; i < depth; ++i) out_ += indent_;
}

void JsonWriter::beforeValue() {
    // Key has already counted this member and written its comma, so counting it again here would
    // put a comma between key and value.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // A value outside any object or array gets no separator.
    if (levels_.empty()) return;
    if (levels_.back().count++ > 0) out_ += ',';
    newline(levels_.size());
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    if (!levels_.empty() && levels_.back().count++ > 0) out_ += ',';
    newline(levels_.size());
    AppendJsonString(out_, key);
    out_ += indent_.empty() ? ":" : ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::BeginObject() {
    beforeValue();
    out_ += '{';
    levels_.push_back({});
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    beforeValue();
    out_ += '[';
    levels_.push_back({});
    return *this;
}

// The level is popped before the line break, so the bracket lines up with the line that opened it.
// A count of zero skips the break, which gives {} or [].
void JsonWriter::close(char bracket) {
    size_t count = levels_.empty() ? 0 : levels_.back().count;
    if (!levels_.empty()) levels_.pop_back();
    if (count > 0) newline(levels_.size());
    out_ += bracket;
}

JsonWriter& JsonWriter::EndObject() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    beforeValue();
    AppendJsonString(out_, value);
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    beforeValue();
    out_ += "null";
    return *this;
}

}  // namespace dlp
