/*
 * Tracks which character data belongs to a string item, and decodes the _xHHHH_ escapes once the
 * item's text is complete. The tracking uses counters that ignore unmatched end tags. The decoding
 * compacts the string in place with a read and a write position.
 */
#include "doctotext/docextractor/xlsx/StringItem.hpp"

#include <cstdint>

#include "common/HexDigit.hpp"
#include "common/Utf8.hpp"

namespace dlp::doctotext::xlsx {
namespace {

constexpr size_t kEscapeLength = 7;  // _xHHHH_

// The UTF-16 unit of an escape at text[at], or -1.
int32_t EscapeAt(const std::string& text, size_t at) {
    // The caller keeps at below text.size(), otherwise this subtraction would wrap.
    if (text.size() - at < kEscapeLength || text[at] != '_' || text[at + 1] != 'x' ||
        text[at + 6] != '_')
        return -1;
    int32_t unit = 0;
    for (size_t k = at + 2; k < at + 6; ++k) {
        const int digit = HexDigitValue(text[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool IsHighSurrogate(int32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(int32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

void StringItem::Start(std::string_view name) {
    if (name == "t")
        ++text_;
    else if (name == "rPh")
        ++phonetic_;
}

void StringItem::End(std::string_view name) {
    if (name == "t" && text_ > 0)
        --text_;
    else if (name == "rPh" && phonetic_ > 0)
        --phonetic_;
}

void DecodeEscapes(std::string& text, size_t from) {
    size_t read = text.find("_x", from);
    if (read == std::string::npos) return;
    // write never passes read, so unread text stays intact. Output is not scanned again:
    // "_x005F_x0041_" becomes the literal "_x0041_", not "A".
    size_t write = read;
    std::string encoded;  // at most four bytes, in place of at least seven
    while (read < text.size()) {
        const int32_t unit = EscapeAt(text, read);
        if (unit < 0) {
            text[write++] = text[read++];
            continue;
        }
        read += kEscapeLength;
        char32_t cp = static_cast<char32_t>(unit);
        if (IsHighSurrogate(unit)) {
            const int32_t low = read < text.size() ? EscapeAt(text, read) : -1;
            if (IsLowSurrogate(low)) {
                // For example, "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
                read += kEscapeLength;
            } else {
                // The escape that follows, if any, is not consumed and is decoded on its own in
                // the next round.
                cp = 0xFFFD;
            }
        } else if (IsLowSurrogate(unit) || unit == 0) {
            cp = 0xFFFD;
        }
        encoded.clear();
        AppendUtf8(encoded, cp);
        // Replaces as many bytes as it writes, so the unread tail does not move.
        text.replace(write, encoded.size(), encoded);
        write += encoded.size();
    }
    text.resize(write);
}

}  // namespace dlp::doctotext::xlsx
