#pragma once
// Decides whether a sniff window holds JSON (RFC 8259): the whole content when it
// fits in the window, otherwise a valid prefix of a JSON text.
#include <string_view>

namespace dlp::doctotext {

// truncated: the content goes on past the window, so the text may stop anywhere.
bool IsJsonWindow(std::string_view window, bool truncated);

}  // namespace dlp::doctotext
