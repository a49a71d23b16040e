#pragma once
// Character-set decisions for text-like content in the sniff window.
#include <string>
#include <string_view>

namespace dlp::doctotext {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Valid UTF-8 throughout; when truncated, a sequence cut by the window's end is
// accepted.
bool IsUtf8Window(std::string_view window, bool truncated);

// True when the window holds a byte that never occurs in text (the WHATWG binary
// data bytes: controls other than TAB, LF, FF, CR and ESC).
bool HasBinaryByte(std::string_view window);

// Charset name (lower case) for text that is not UTF-8: "utf-16le"/"utf-16be" by
// byte-order mark, "gb18030" when the high bytes pair up as GB 18030 characters,
// otherwise "windows-1252" or "iso-8859-1".
std::string LegacyCharset(std::string_view window, bool truncated);

}  // namespace dlp::doctotext
