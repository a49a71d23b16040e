#pragma once
// The one table of the library's extractors: MIME type, family and extractor.
// The front door, both factories and the archive walkers' member dispatch all
// look types up here.
#include <string_view>

#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

enum class ExtractorFamily { Document, Image, Archive, Unknown };

// Removes leading and trailing white space (the only normalisation before routing).
std::string_view TrimSpace(std::string_view s);

// An extractor and the depth it runs at.
struct MemberRoute {
    const TextExtractor& extractor;
    int depth;
};

class ExtractorRegistry {
  public:
    struct Entry {
        ExtractorFamily family;
        const TextExtractor& extractor;
    };

    // Every extractor of the library.
    static const ExtractorRegistry& Library();

    // The entry of a MIME type after trimming (exact, case-sensitive comparison; plain
    // text, HTML and XML in any character set go to their readers); {Unknown,
    // UnknownType} for anything else.
    Entry Find(std::string_view mimeType) const;

    // Dispatch of content found at depth (an archive member, a package read as an
    // archive): documents and images stay at that depth, nested archives go one
    // deeper.
    MemberRoute Route(std::string_view mimeType, int depth) const;

  private:
    ExtractorRegistry() = default;
};

// Family of the MIME type after trimming.
ExtractorFamily FamilyOf(std::string_view mimeType);

// ZIP-based packages that no document extractor reads (OpenDocument, EPUB): they
// are walked as the ZIP archives they are, so that their members are still seen.
bool IsZipWalkedPackage(std::string_view mimeType);

// The type a member of such a package is routed under instead of its content's:
// mime::kOpenDocumentBody for the "content.xml" of an OpenDocument spreadsheet or
// presentation (or its template), read as a document; empty for any other member.
std::string_view PackagePartType(std::string_view packageType, std::string_view memberPath);

}  // namespace dlp::doctotext
