#include "doctotext/docextractor/TextExtractorFactory.hpp"

#include "doctotext/docextractor/DocExcel.hpp"
#include "doctotext/docextractor/DocExcelX.hpp"
#include "doctotext/docextractor/DocHtml.hpp"
#include "doctotext/docextractor/DocJson.hpp"
#include "doctotext/docextractor/DocOleStorage.hpp"
#include "doctotext/docextractor/DocPdf.hpp"
#include "doctotext/docextractor/DocPpt.hpp"
#include "doctotext/docextractor/DocPptX.hpp"
#include "doctotext/docextractor/DocText.hpp"
#include "doctotext/docextractor/DocWordX.hpp"
#include "doctotext/docextractor/DocXml.hpp"
#include "doctotext/extractor_interface/MemberDispatch.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/extractor_interface/UnknownType.hpp"

namespace dlp::doctotext {

const TextExtractor& TextExtractorFactory(std::string_view mimeType) {
    static const DocText text;
    static const DocHtml html;
    static const DocXml xml;
    static const DocJson json;
    static const DocExcel excel;
    static const DocOleStorage ole;
    static const DocPpt ppt;
    static const DocPdf pdf;
    static const DocExcelX xlsx;
    static const DocWordX docx;
    static const DocPptX pptx;
    const std::string_view m = TrimSpace(mimeType);
    if (m == mime::kTextUtf8) return text;
    if (m == mime::kHtmlUtf8) return html;
    if (m == mime::kXmlUtf8) return xml;
    if (m == mime::kJson) return json;
    if (m == mime::kExcel) return excel;
    if (m == mime::kOleStorage || m == mime::kMsWord) return ole;
    if (m == mime::kPowerPoint) return ppt;
    if (m == mime::kPdf) return pdf;
    if (m == mime::kExcelX) return xlsx;
    if (m == mime::kWordX) return docx;
    if (m == mime::kPptX) return pptx;
    return UnknownType::Instance();
}

}  // namespace dlp::doctotext
