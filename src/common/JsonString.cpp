/*
 * Builds JSON string literals by repairing the text's UTF-8 first and then escaping it byte by
 * byte.
 */
#include "common/JsonString.hpp"

#include <fmt/format.h>

#include "common/Utf8.hpp"

namespace dlp {

void AppendJsonString(std::string& out, std::string_view text) {
    // After this repair the loop can copy bytes from 0x80 up unchanged.
    std::string valid = ToValidUtf8(text);
    out.push_back('"');
    for (char c : valid) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                else
                    out.push_back(c);
        }
    }
    out.push_back('"');
}

std::string JsonString(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

}  // namespace dlp
