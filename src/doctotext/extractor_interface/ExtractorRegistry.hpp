#pragma once
// A table of extractors: MIME type, family and extractor. The front door, both
// factories and the archive walkers' member dispatch look types up in the library's
// (LibraryRegistry.cpp, above every extractor); a test may build its own.
#include <string_view>
#include <vector>

#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

enum class ExtractorFamily { Document, Image, Archive, Unknown };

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
    // A type looked up exactly.
    struct Row {
        std::string_view mimeType;
        ExtractorFamily family;
        const TextExtractor& extractor;
    };
    // The readers of types looked up by prefix (plain text, HTML, XML in any
    // character set) and of the ZIP-walked packages.
    struct Readers {
        const TextExtractor& text;
        const TextExtractor& html;
        const TextExtractor& xml;
        const TextExtractor& zip;
    };

    // The extractors outlive the registry.
    ExtractorRegistry(std::vector<Row> rows, Readers readers);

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
    std::vector<Row> rows_;
    Readers readers_;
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
