/*
 * Picks the reader for a MIME type in a fixed order: ZIP-walked packages, the text, HTML and XML
 * prefixes, the exact rows, and last the unknown-type reader. Route adds the nesting depth to that
 * choice, and FamilyOf puts the same question to the library's own table.
 */
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"

#include "common/TextFields.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/extractor_interface/UnknownType.hpp"

namespace dlp::doctotext {

bool IsZipWalkedPackage(std::string_view mimeType) {
    const std::string_view m = TrimSpace(mimeType);
    return m.starts_with(mime::kOpenDocumentPrefix) || m == mime::kEpub;
}

std::string_view PackagePartType(std::string_view packageType, std::string_view memberPath) {
    // The whole path is compared, so a content.xml inside a subfolder gets no special type.
    if (memberPath != "content.xml") return {};
    std::string_view kind = TrimSpace(packageType);
    if (!kind.starts_with(mime::kOpenDocumentPrefix)) return {};
    kind.remove_prefix(mime::kOpenDocumentPrefix.size());
    // What follows the prefix decides: "spreadsheet-template" is cut to "spreadsheet" and matches,
    // while "text" gives an empty view.
    if (kind.ends_with("-template")) kind.remove_suffix(std::string_view("-template").size());
    return kind == "spreadsheet" || kind == "presentation" ? mime::kOpenDocumentBody
                                                           : std::string_view();
}

ExtractorRegistry::ExtractorRegistry(std::vector<Row> rows, Readers readers)
    : rows_(std::move(rows)), readers_(readers) {}

ExtractorRegistry::Entry ExtractorRegistry::Find(std::string_view mimeType) const {
    using enum ExtractorFamily;
    const std::string_view m = TrimSpace(mimeType);
    // Tested before the rows, so a row for one of these types would never be reached.
    if (IsZipWalkedPackage(m)) return {Archive, readers_.zip};
    // Plain text, HTML and XML in any character set: their readers turn it into UTF-8.
    if (m.starts_with(mime::kTextPrefix)) return {Document, readers_.text};
    if (m.starts_with(mime::kHtmlPrefix)) return {Document, readers_.html};
    if (m.starts_with(mime::kXmlPrefix)) return {Document, readers_.xml};
    // The first matching row wins if a type is listed twice.
    for (const Row& row : rows_)
        if (row.mimeType == m) return {row.family, row.extractor};
    return {Unknown, UnknownType::Instance()};
}

MemberRoute ExtractorRegistry::Route(std::string_view mimeType, int depth) const {
    const Entry e = Find(mimeType);
    // From depth 2 a nested archive, or a package walked as ZIP, runs at 3, and a document stays
    // at 2.
    return {e.extractor, e.family == ExtractorFamily::Archive ? depth + 1 : depth};
}

ExtractorFamily FamilyOf(std::string_view mimeType) {
    return ExtractorRegistry::Library().Find(mimeType).family;
}

}  // namespace dlp::doctotext
