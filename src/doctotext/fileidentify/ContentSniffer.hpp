#pragma once
// Our content-type sniffer: names content from at most its first 3,072 bytes.
// Routed kinds get exactly the strings of the member dispatch table; look-alikes
// (RTF, OpenDocument, EPUB, bzip2, xz, cpio, Word binary files, APNG, text in
// other charsets) get names of their own so that they are not mistaken for them.
#include "doctotext/fileidentify/SniffResult.hpp"

namespace dlp::doctotext {

// window: the first bytes of the content (only the first kSniffWindow are looked
// at); truncated: the content goes on past the window.
SniffResult SniffContent(std::string_view window, bool truncated);

}  // namespace dlp::doctotext
