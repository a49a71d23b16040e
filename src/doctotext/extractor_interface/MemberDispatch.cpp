/*
 * Sorts a MIME string into a family by fixed lists, without touching an extractor. FamilyOf trims
 * the string, asks IsZipWalkedPackage first, then searches the document, image and archive lists
 * in turn; a string found in none of them is Unknown.
 */
#include "doctotext/extractor_interface/MemberDispatch.hpp"

#include <array>

#include "doctotext/extractor_interface/MimeTypes.hpp"

namespace dlp::doctotext {
namespace {

bool IsSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Word compound files, which the sniffer narrows to "application/msword", are
// documents too: without them a .doc would never be checked.
constexpr std::array kDocumentTypes = {
    mime::kTextUtf8, mime::kHtmlUtf8,   mime::kXmlUtf8, mime::kJson,
    mime::kPdf,      mime::kOleStorage, mime::kMsWord,  mime::kExcel,
    mime::kPowerPoint, mime::kWordX,    mime::kExcelX,  mime::kPptX,
};
constexpr std::array kImageTypes = {mime::kBmp, mime::kGif, mime::kPng, mime::kJpeg, mime::kTiff};
// RAR is listed under three spellings, since the comparison knows no aliases.
constexpr std::array kArchiveTypes = {mime::kZip,           mime::kTar,  mime::kGzip, mime::k7z,
                                      mime::kRarCompressed, mime::kRarX, mime::kRar};

// A template because each list is a std::array of its own length. The whole string must be equal,
// charset parameter included: text/plain; charset=utf-8 is found, text/plain alone is not.
template <class Table>
bool Contains(const Table& table, std::string_view s) {
    for (std::string_view t : table)
        if (t == s) return true;
    return false;
}

}  // namespace

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && IsSpaceByte(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpaceByte(s.back())) s.remove_suffix(1);
    return s;
}

bool IsZipWalkedPackage(std::string_view mimeType) {
    const std::string_view m = TrimSpace(mimeType);
    return m.starts_with(mime::kOpenDocumentPrefix) || m == mime::kEpub;
}

ExtractorFamily FamilyOf(std::string_view mimeType) {
    const std::string_view m = TrimSpace(mimeType);
    // OpenDocument types are recognised by their prefix and EPUB by its full name; neither is in
    // the lists below, so without this line they would be Unknown.
    if (IsZipWalkedPackage(m)) return ExtractorFamily::Archive;
    if (Contains(kDocumentTypes, m)) return ExtractorFamily::Document;
    if (Contains(kImageTypes, m)) return ExtractorFamily::Image;
    if (Contains(kArchiveTypes, m)) return ExtractorFamily::Archive;
    return ExtractorFamily::Unknown;
}

}  // namespace dlp::doctotext
