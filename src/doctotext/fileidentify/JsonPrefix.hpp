#pragma once
// Decides whether a sniff window holds JSON (RFC 8259): the whole content when it
// fits in the window, otherwise a valid prefix of a JSON text.
#include <string_view>

namespace dlp::doctotext {

// truncated: the content goes on past the window, so the text may stop anywhere.
bool IsJsonWindow(std::string_view window, bool truncated);

// Like IsJsonWindow, for a text whose top-level value is an object or an array.
// Content that is one scalar (a number such as an ID, a string, true, false or
// null) is plain text to the sniffer: read as JSON, its number would give no text.
bool IsJsonContainerWindow(std::string_view window, bool truncated);

}  // namespace dlp::doctotext
