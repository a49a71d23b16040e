// The library's registry: every extractor it has, by type. It lives above all of
// them, so that the interface they share depends on none.
#include <vector>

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
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/imageextractor/ocr/OcrEngine.hpp"

namespace dlp::doctotext {
namespace {

using Row = ExtractorRegistry::Row;
using enum ExtractorFamily;

// One instance of each extractor, shared by all the types it serves: ole stands in two rows of the
// table, rar in three, ocr and filtered in five each. State added to one of these classes is
// therefore shared between its types too. A new extractor needs a member here and at least one row
// in the table, or no type leads to it.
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
    // The language runs this initialisation once, even when several threads make the first call
    // together; the others wait for it to finish.
    static const Extractors e;
    return e;
}

// Word compound files, which the sniffer narrows to "application/msword", are
// documents too: without them a .doc would never be checked.
const auto& Table() {
    // Fetched before the table is built, so the extractors are complete first and, as statics are
    // destroyed in reverse order, outlive the table.
    static const Extractors& e = TheExtractors();
    // Each row ties a type to its family and to the extractor that reads it. The extractors come
    // from e rather than being created here, so types that share one name the same object.
    static const std::vector<Row> table = {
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
    // The const auto& return type hands out the static itself; plain auto would copy the whole
    // table on each call.
    return table;
}

}  // namespace

const ExtractorRegistry& ExtractorRegistry::Library() {
    // Evaluating these arguments builds the extractors and the table before the registry, so both
    // are still alive when the registry is destroyed. The four extractors in the braces are the
    // same instances that the table's rows name, not further ones.
    static const ExtractorRegistry registry(Table(), {TheExtractors().text, TheExtractors().html,
                                                      TheExtractors().xml, TheExtractors().zip});
    return registry;
}

}  // namespace dlp::doctotext
