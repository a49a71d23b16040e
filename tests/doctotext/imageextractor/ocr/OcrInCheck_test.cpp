// A keyword check that recognises images: a screenshot's words are found, alone, in an
// archive and as the only content of an Office document, with "OCR" in the place of the
// hit; without the option images are not read; past its budget a file is not checked
// whole.
#include <gtest/gtest.h>

#include "doctotext/KeywordCheck.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/ScannedPdf.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext {
namespace {

using testing::MakeArchive;
using testing::Writer;

// An Office Open XML package whose main part is empty and which holds one picture.
std::string OoxmlWithOnlyAPicture(const std::string& mainPart, const std::string& contentType,
                                  const std::string& mainXml, const std::string& media,
                                  const std::string& png) {
    return MakeArchive(
        Writer::Zip,
        {{"[Content_Types].xml",
          R"(<?xml version="1.0" encoding="UTF-8"?>)"
          R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
          R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
          R"(<Default Extension="png" ContentType="image/png"/>)"
          R"(<Override PartName="/)" +
              mainPart + R"(" ContentType=")" + contentType +
              R"("/>)"
              R"(</Types>)"},
         {"_rels/.rels",
          R"(<?xml version="1.0" encoding="UTF-8"?>)"
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target=")" +
              mainPart +
              R"("/>)"
              R"(</Relationships>)"},
         {mainPart, R"(<?xml version="1.0" encoding="UTF-8"?>)" + mainXml},
         {media, png}});
}

std::string DocxWithOnlyAPicture(const std::string& png) {
    return OoxmlWithOnlyAPicture(
        "word/document.xml",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:body><w:p/></w:body></w:document>)",
        "word/media/image1.png", png);
}

std::string XlsxWithOnlyAPicture(const std::string& png) {
    return OoxmlWithOnlyAPicture(
        "xl/workbook.xml",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<sheets/></workbook>)",
        "xl/media/image1.png", png);
}

std::string PptxWithOnlyAPicture(const std::string& png) {
    return OoxmlWithOnlyAPicture(
        "ppt/presentation.xml",
        "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
        R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>)",
        "ppt/media/image1.png", png);
}

// A text document whose only content is a picture, as LibreOffice lays one out.
std::string OdtWithOnlyAPicture(const std::string& png) {
    return MakeArchive(
        Writer::StoredZip,
        {{"mimetype", "application/vnd.oasis.opendocument.text"},
         {"META-INF/manifest.xml",
          R"(<?xml version="1.0" encoding="UTF-8"?>)"
          R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
          R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
          R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
          R"(<manifest:file-entry manifest:full-path="Pictures/1.png" manifest:media-type="image/png"/>)"
          R"(</manifest:manifest>)"},
         {"content.xml",
          R"(<?xml version="1.0" encoding="UTF-8"?>)"
          R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0">)"
          R"(<office:body><office:text/></office:body></office:document-content>)"},
         {"Pictures/1.png", png}});
}

TEST(OcrInCheck, ImagesAreReadOnlyWhenAsked) {
    test::ScratchDir dir;
    const std::string english = dir.path() + "/english.png", chinese = dir.path() + "/chinese.png";
    ASSERT_EQ(test::WriteTextImage(english, "the SECRET-4711 plan"), "");
    ASSERT_EQ(test::WriteTextImage(chinese, "这是机密文件"), "");
    const std::string png = test::ReadFile(chinese);
    const KeywordMatcher matcher({"SECRET-4711", "机密"});
    const struct {
        const char* what;
        std::string path;
        std::string keyword, where;
    } cases[] = {
        {"an English screenshot", english, "SECRET-4711", "OCR"},
        {"a Chinese screenshot", chinese, "机密", "OCR"},
        {"a screenshot in a ZIP",
         dir.File("shots.zip", MakeArchive(Writer::Zip, {{"s/shot.png", png}})), "机密",
         "s/shot.png (OCR)"},
        {"a Word document whose only content is a picture",
         dir.File("picture.docx", DocxWithOnlyAPicture(png)), "机密",
         "word/media/image1.png (OCR)"},
        {"a workbook whose only content is a picture",
         dir.File("picture.xlsx", XlsxWithOnlyAPicture(png)), "机密", "xl/media/image1.png (OCR)"},
        {"a presentation whose only content is a picture",
         dir.File("picture.pptx", PptxWithOnlyAPicture(png)), "机密", "ppt/media/image1.png (OCR)"},
        {"an OpenDocument text whose only content is a picture",
         dir.File("picture.odt", OdtWithOnlyAPicture(png)), "机密", "Pictures/1.png (OCR)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractionOptions on;
        on.ocr.enabled = true;
        const KeywordVerdict found = CheckFileForKeywords(c.path, 0, matcher, on);
        EXPECT_EQ(found.kind, KeywordVerdict::Kind::Hit) << found.Describe();
        EXPECT_EQ(found.keyword, c.keyword);
        EXPECT_EQ(found.where, c.where);
        const KeywordVerdict off = CheckFileForKeywords(c.path, 0, matcher);
        EXPECT_EQ(off.kind, KeywordVerdict::Kind::Clean) << off.Describe();
    }
}

TEST(OcrInCheck, APageWithoutTextIsDrawnAndRecognised) {
    test::ScratchDir dir;
    const std::string shot = dir.path() + "/shot.png";
    ASSERT_EQ(test::WriteTextImage(shot, "这是机密文件"), "");
    const std::string pdf = dir.File("scan.pdf", test::PdfWithAScannedSecondPage(shot));
    const KeywordMatcher matcher({"机密"});
    ExtractionOptions on;
    on.ocr.enabled = true;
    const KeywordVerdict found = CheckFileForKeywords(pdf, 0, matcher, on);
    EXPECT_EQ(found.kind, KeywordVerdict::Kind::Hit) << found.Describe();
    EXPECT_EQ(found.where, "page 2 (OCR)");
    EXPECT_EQ(CheckFileForKeywords(pdf, 0, matcher).kind, KeywordVerdict::Kind::Clean);
    // In an archive, the page's place follows the member's.
    const std::string zip =
        dir.File("scans.zip", MakeArchive(Writer::Zip, {{"in/scan.pdf", test::ReadFile(pdf)}}));
    EXPECT_EQ(CheckFileForKeywords(zip, 0, matcher, on).where, "in/scan.pdf, page 2 (OCR)");
}

TEST(OcrInCheck, PastItsBudgetAFileIsNotCheckedWhole) {
    test::ScratchDir dir;
    const std::string a = dir.path() + "/a.png", b = dir.path() + "/b.png";
    ASSERT_EQ(test::WriteTextImage(a, "nothing here"), "");
    ASSERT_EQ(test::WriteTextImage(b, "这是机密文件"), "");
    const std::string zip =
        dir.File("three.zip", MakeArchive(Writer::Zip, {{"1.png", test::ReadFile(a)},
                                                        {"2.png", test::ReadFile(a)},
                                                        {"3.png", test::ReadFile(b)}}));
    const KeywordMatcher matcher({"机密"});
    ExtractionOptions two;
    two.ocr = {true, 2, std::chrono::seconds(60)};
    const KeywordVerdict v = CheckFileForKeywords(zip, 0, matcher, two);
    EXPECT_EQ(v.kind, KeywordVerdict::Kind::NotCheckedWhole) << v.Describe();
    EXPECT_NE(v.UnreadReasons().find("work budget (3.png): OCR budget of 2 images"),
              std::string::npos)
        << v.UnreadReasons();
    two.ocr.images = 3;
    EXPECT_EQ(CheckFileForKeywords(zip, 0, matcher, two).kind, KeywordVerdict::Kind::Hit);
}

}  // namespace
}  // namespace dlp::doctotext
