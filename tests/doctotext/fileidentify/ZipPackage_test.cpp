// A ZIP is read as an Office or OpenDocument document only when it is one: names
// that merely look like a document's, or a "mimetype" entry holding any text, do
// not hide what the archive's members hold.
#include <gtest/gtest.h>

#include "doctotext/DocToText.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::MakeArchive;
using testing::Writer;

// Carried by each archive of the table, in secret.txt or, for the spreadsheet, in content.xml.
// Finding it in the extracted text proves that this member was read.
constexpr const char* kSecret = "机密 in a plain member";

// Identification and extraction are checked apart. Some rows are identified as an Office type from
// their part names and must still give up the secret, so extraction may not rely on that first
// answer alone.
TEST(PackageRecognition, LookalikePackagesAreWalkedAsArchives) {
    const std::string docxBody =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body><w:p><w:r><w:t>word text</w:t></w:r></w:p></w:body></w:document>";
    const struct {
        const char* what;
        std::string zip;
        // A view is enough because the rows give it constants and literals, not temporary strings.
        std::string_view mimeType;  // as identified from the first bytes
    } cases[] = {
        {"a member under word/ first",
         MakeArchive(Writer::Zip, {{"word/notes.txt", "x"}, {"secret.txt", kSecret}}), mime::kZip},
        {"a member under xl/ first",
         MakeArchive(Writer::Zip, {{"xl/a.txt", "x"}, {"secret.txt", kSecret}}), mime::kZip},
        {"content types and a part under ppt/, but no presentation",
         MakeArchive(
             Writer::Zip,
             {{"[Content_Types].xml", "<Types/>"}, {"ppt/a.txt", "x"}, {"secret.txt", kSecret}}),
         mime::kPptX},
        {"content types and a part under xl/, but no workbook",
         MakeArchive(
             Writer::Zip,
             {{"[Content_Types].xml", "<Types/>"}, {"xl/a.txt", "x"}, {"secret.txt", kSecret}}),
         mime::kExcelX},
        {"a main part without content types",
         MakeArchive(Writer::Zip, {{"word/document.xml", docxBody}, {"secret.txt", kSecret}}),
         mime::kWordX},
        {"a presentation part without content types",
         MakeArchive(Writer::Zip, {{"ppt/presentation.xml", "<p/>"}, {"secret.txt", kSecret}}),
         mime::kPptX},
        {"a stored mimetype naming no known package",
         MakeArchive(Writer::StoredZip, {{"mimetype", "text/plain"}, {"secret.txt", kSecret}}),
         mime::kZip},
        {"an OpenDocument kind no document reader takes",
         MakeArchive(Writer::StoredZip,
                     {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                      {"content.xml", std::string("<c>") + kSecret + "</c>"}}),
         "application/vnd.oasis.opendocument.spreadsheet"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The name has no extension, so nothing but the content can lead to the kind. Each round
        // writes the same name again.
        const std::string path = dir.File("f", c.zip);
        EXPECT_EQ(IdentifyFromFile(path).mimeType, c.mimeType);
        // Extraction starts from the path and the size; the type found above is not handed over.
        const TextResult r = ExtractTextFromFile(path, static_cast<int64_t>(c.zip.size()));
        EXPECT_NE(r.text.find(kSecret), std::string::npos) << r.text;
        // The same package as a member of an archive.
        const std::string outer = dir.File("o.tar", MakeArchive(Writer::Ustar, {{"inner", c.zip}}));
        // The member is called "inner", again without an extension, and size 0 is passed for the
        // tar file. The look-alike must be opened one level down too.
        EXPECT_NE(ExtractTextFromFile(outer, 0).text.find(kSecret), std::string::npos);
    }
}

// The opposite limit to the look-alikes: with both the main part and the content types present,
// the package has to be read as a document.
TEST(PackageRecognition, RealDocumentsStillReadAsDocuments) {
    // Content types written last, as LibreOffice does: the main part names the kind.
    const std::string docx = MakeArchive(
        Writer::Zip,
        {{"word/document.xml",
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
          "<w:body><w:p><w:r><w:t>机密 paragraph</w:t></w:r></w:p></w:body></w:document>"},
         {"[Content_Types].xml", "<Types/>"}});
    ScratchDir dir;
    const std::string path = dir.File("d", docx);
    EXPECT_EQ(IdentifyFromFile(path).mimeType, mime::kWordX);
    // Equality, not a search: the paragraph and one line end are the whole text, so markup from
    // the parts or text of "<Types/>" would fail the test.
    EXPECT_EQ(ExtractTextFromFile(path, 0).text, "机密 paragraph\n");
}

}  // namespace
}  // namespace dlp::doctotext
