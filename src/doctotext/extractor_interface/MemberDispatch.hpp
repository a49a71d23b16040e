#pragma once
// The member dispatch table: which extractor family a sniffed MIME string goes
// to. Used by the front door and by the archive walkers.
#include <string_view>

namespace dlp::doctotext {

enum class ExtractorFamily { Document, Image, Archive, Unknown };

// Removes leading and trailing white space (the only normalisation before routing).
std::string_view TrimSpace(std::string_view s);

// Family of the MIME type after trimming; exact, case-sensitive comparison.
ExtractorFamily FamilyOf(std::string_view mimeType);

// ZIP-based packages that no document extractor reads (OpenDocument, EPUB): they
// are walked as the ZIP archives they are, so that their members are still seen.
bool IsZipWalkedPackage(std::string_view mimeType);

}  // namespace dlp::doctotext
