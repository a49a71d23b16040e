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

// UTF-8 but for a few stray bytes (an invalid sequence, a NUL or a control byte; at most
// one in 512, and without any valid multi-byte sequence beside them only one NUL or
// control byte): text whose stray bytes are read as U+FFFD.
bool IsNearlyUtf8Window(std::string_view window, bool truncated);

// "utf-16le" or "utf-16be" for UTF-16 without a byte-order mark whose NUL bytes sit
// unmistakably on one side of the code units (Latin text); "" otherwise.
std::string Utf16ByNulPattern(std::string_view window);

// Charset name (lower case) for text that is not UTF-8: "utf-16le"/"utf-16be" by
// byte-order mark; when the high bytes pair up as GB 18030 characters, "gb18030"
// unless the detector (uchardet) names another East Asian multi-byte set (Big5,
// Shift_JIS, EUC-JP, EUC-KR); otherwise the detector's single-byte set, else
// "windows-1252" or "iso-8859-1".
std::string LegacyCharset(std::string_view window, bool truncated);

}  // namespace dlp::doctotext
