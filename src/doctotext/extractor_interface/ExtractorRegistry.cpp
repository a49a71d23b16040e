/*
 * Maps a MIME string to the extractor that reads it and to that extractor's family. One shared set
 * of extractor objects is built on first use, and a static table of rows refers into it. Find
 * trims the string, tries the package and charset prefix rules, then compares it with the rows one
 * by one; Route and FamilyOf build on Find. Entries and routes carry references to the shared
 * extractors, so callers own nothing. PackagePartType works apart from the table and only names
 * the type a package member is to be looked up under.
 */
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"

#include <array>

#include "doctotext/compressextractor/ArchiveExtractors.hpp"
#include "doctotext/docextractor/DocExcel.hpp"
#include "doctotext/docextractor/DocExcelX.hpp"
#include "doctotext/docextractor/DocHtml.hpp"
#include "doctotext/docextractor/DocJson.hpp"
#include "doctotext/docextractor/DocOleStorage.hpp"
#include "doctotext/docextractor/DocOpenDocument.hpp"
#include "doctotext/docextractor/DocPdf.hpp"
#include "doctotext/docextractor/DocPpt.hpp"
#include "doctotext/docextractor/DocPptX.hpp"
#include "doctotext/docextractor/DocRtf.hpp"
#include "doctotext/docextractor/DocText.hpp"
#include "doctotext/docextractor/DocWordX.hpp"
#include "doctotext/docextractor/DocXml.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/extractor_interface/UnknownType.hpp"
#include "doctotext/imageextractor/ocr/OcrEngine.hpp"

namespace dlp::doctotext {
namespace {

bool IsSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The extractor is held by reference, so a row is valid only while the object it was built from
// lives; the rows below refer to the static set in TheExtractors.
struct Row {
    std::string_view mimeType;
    ExtractorFamily family;
    const TextExtractor& extractor;
};

using enum ExtractorFamily;

struct Extractors {
    DocText text;
    DocHtml html;
    DocXml xml;
    DocJson json;
    DocExcel excel;
    DocOleStorage ole;
    DocPpt ppt;
    DocPdf pdf;
    DocExcelX xlsx;
    DocWordX docx;
    DocPptX pptx;
    DocRtf rtf;
    DocOpenDocument openDocument;
    ocr::OcrEngine ocr;
    compress::CompressZip zip;
    compress::CompressPackageMembers packageMembers;
    compress::CompressTar tar;
    compress::CompressGz gz;
    compress::CompressFiltered filtered;
    compress::Compress7z sevenZip;
    compress::CompressRar rar;
};

// Built on first use, so that no other static's initialisation can reach it early.
const Extractors& TheExtractors() {
    static const Extractors e;
    return e;
}

// Word compound files, which the sniffer narrows to "application/msword", are
// documents too: without them a .doc would never be checked.
const auto& Table() {
    static const Extractors& e = TheExtractors();
    // The array's length is deduced from the rows, so adding a type needs only a new row. Several
    // types may share one extractor, as the OLE storage and Word types do. Lookup stops at the
    // first equal string, so a second row for the same type would never be reached.
    static const std::array table = {
        Row{mime::kTextUtf8, Document, e.text},
        Row{mime::kHtmlUtf8, Document, e.html},
        Row{mime::kXmlUtf8, Document, e.xml},
        Row{mime::kJson, Document, e.json},
        Row{mime::kPdf, Document, e.pdf},
        Row{mime::kOleStorage, Document, e.ole},
        Row{mime::kMsWord, Document, e.ole},
        Row{mime::kExcel, Document, e.excel},
        Row{mime::kPowerPoint, Document, e.ppt},
        Row{mime::kWordX, Document, e.docx},
        Row{mime::kExcelX, Document, e.xlsx},
        Row{mime::kPptX, Document, e.pptx},
        Row{mime::kRtf, Document, e.rtf},
        Row{mime::kOpenDocumentBody, Document, e.openDocument},
        // images: optical character recognition
        Row{mime::kBmp, Image, e.ocr},
        Row{mime::kGif, Image, e.ocr},
        Row{mime::kPng, Image, e.ocr},
        Row{mime::kJpeg, Image, e.ocr},
        Row{mime::kTiff, Image, e.ocr},
        // archives
        Row{mime::kZip, Archive, e.zip},
        Row{mime::kOfficePackageMembers, Archive, e.packageMembers},
        Row{mime::kTar, Archive, e.tar},
        Row{mime::kGzip, Archive, e.gz},
        Row{mime::k7z, Archive, e.sevenZip},
        Row{mime::kRarCompressed, Archive, e.rar},
        Row{mime::kRarX, Archive, e.rar},
        Row{mime::kRar, Archive, e.rar},
        Row{mime::kXz, Archive, e.filtered},
        Row{mime::kBzip2, Archive, e.filtered},
        Row{mime::kZstd, Archive, e.filtered},
        Row{mime::kLzip, Archive, e.filtered},
        Row{mime::kLz4, Archive, e.filtered},
    };
    return table;
}

}  // namespace

// Narrows the view without copying, so the result points into the caller's characters and must not
// outlive them. Input of white space alone comes back empty.
std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && IsSpaceByte(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpaceByte(s.back())) s.remove_suffix(1);
    return s;
}

bool IsZipWalkedPackage(std::string_view mimeType) {
    const std::string_view m = TrimSpace(mimeType);
    return m.starts_with(mime::kOpenDocumentPrefix) || m == mime::kEpub;
}

std::string_view PackagePartType(std::string_view packageType, std::string_view memberPath) {
    // The path must match in full: a content.xml inside a subfolder of the package gets no special
    // type.
    if (memberPath != "content.xml") return {};
    std::string_view kind = TrimSpace(packageType);
    if (!kind.starts_with(mime::kOpenDocumentPrefix)) return {};
    kind.remove_prefix(mime::kOpenDocumentPrefix.size());
    // Lets a template count as its base kind: for
    // application/vnd.oasis.opendocument.spreadsheet-template the prefix comes off first, then the
    // suffix, leaving spreadsheet. A text document leaves text, which is not accepted below.
    if (kind.ends_with("-template")) kind.remove_suffix(std::string_view("-template").size());
    return kind == "spreadsheet" || kind == "presentation" ? mime::kOpenDocumentBody
                                                           : std::string_view();
}

const ExtractorRegistry& ExtractorRegistry::Library() {
    static const ExtractorRegistry registry;
    return registry;
}

ExtractorRegistry::Entry ExtractorRegistry::Find(std::string_view mimeType) const {
    const std::string_view m = TrimSpace(mimeType);
    // OpenDocument and EPUB types have no row of their own, so without this test they would end as
    // Unknown. The body type PackagePartType returns does not start with the OpenDocument prefix,
    // so it passes this test and reaches its document row.
    if (IsZipWalkedPackage(m)) return {Archive, TheExtractors().zip};
    // Plain text, HTML and XML in any character set: their readers turn it into UTF-8.
    if (m.starts_with(mime::kTextPrefix)) return {Document, TheExtractors().text};
    if (m.starts_with(mime::kHtmlPrefix)) return {Document, TheExtractors().html};
    if (m.starts_with(mime::kXmlPrefix)) return {Document, TheExtractors().xml};
    for (const Row& row : Table())
        if (row.mimeType == m) return {row.family, row.extractor};
    // An unmatched type still yields a usable extractor reference, so callers need no null check;
    // the family tells them that nothing matched.
    return {Unknown, UnknownType::Instance()};
}

MemberRoute ExtractorRegistry::Route(std::string_view mimeType, int depth) const {
    const Entry e = Find(mimeType);
    // Only the archive family counts as a level: at depth 2 a ZIP is routed at 3, while a PDF, an
    // image or an unknown type stays at 2. The depth limit is not tested here.
    return {e.extractor, e.family == Archive ? depth + 1 : depth};
}

ExtractorFamily FamilyOf(std::string_view mimeType) {
    return ExtractorRegistry::Library().Find(mimeType).family;
}

}  // namespace dlp::doctotext
