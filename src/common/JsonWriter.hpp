#pragma once
// A small JSON writer for the exact byte layouts that the service's files and
// peers expect: members in the order they are written, strings escaped the
// usual way plus "<", ">", "&", U+2028 and U+2029 as \u escapes, invalid UTF-8
// replaced by U+FFFD, integers in plain decimal.
//
// Compact layout (no white space) by default; with an indent text the layout is
// one member or element per line, nested levels indented by that text, ": "
// between key and value, and empty arrays and objects written as [] and {}.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlp {

// Appends s as a quoted, escaped JSON string.
void AppendJsonString(std::string& out, std::string_view s);
// s as a quoted, escaped JSON string.
std::string JsonQuote(std::string_view s);

class JsonWriter {
  public:
    explicit JsonWriter(std::string indent = {}) : indent_(std::move(indent)) {}

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The key of the next member (inside an object).
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view value);
    JsonWriter& Int(int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    const std::string& str() const { return out_; }
    std::string Take() { return std::move(out_); }

  private:
    void beforeValue();
    void newline(size_t depth);
    void close(char bracket);

    struct Level {
        size_t count = 0;  // members or elements written so far
    };
    std::string indent_;
    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace dlp
