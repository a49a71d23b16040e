#pragma once
// The text of a string item: a shared string (si) or a cell's inline string
// (is). It is the item's t element, or the t of each rich-text run (r/t) joined;
// the phonetic reading (rPh) is no part of it. Characters that XML cannot carry
// are written as _xHHHH_ (a UTF-16 unit in hex, "_x000D_" for a carriage return),
// and read back as the character.
#include <cstddef>
#include <string>
#include <string_view>

namespace dlp::doctotext::xlsx {

// Tells, element by element inside one item, whether character data is item text.
class StringItem {
  public:
    void Start(std::string_view name);
    void End(std::string_view name);
    bool InText() const { return text_ > 0 && phonetic_ == 0; }

  private:
    size_t text_ = 0;      // open t elements
    size_t phonetic_ = 0;  // open rPh elements
};

// Replaces each _xHHHH_ of text[from..] by its character in place: a surrogate
// pair joined, a lone surrogate or NUL as U+FFFD. The text never grows.
void DecodeEscapes(std::string& text, size_t from);

}  // namespace dlp::doctotext::xlsx
