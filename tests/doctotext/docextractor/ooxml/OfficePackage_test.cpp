// DocWordX and DocPptX: real LibreOffice documents, the converter's other kinds
// (RTF, OpenDocument text, anything else), and crafted packages for the cases
// writers do not produce.
#include <gtest/gtest.h>

#include "doctotext/DocToText.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/docextractor/DocExcelX.hpp"
#include "doctotext/docextractor/DocPdf.hpp"
#include "doctotext/docextractor/DocPptX.hpp"
#include "doctotext/docextractor/DocWordX.hpp"
#include "doctotext/docextractor/TextExtractorFactory.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/Fixture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ReadFile;
using test::ScratchDir;
using testing::CaptureDebug;
using testing::Fixture;
using testing::MakeArchive;
using testing::Member;
using testing::Writer;

std::string Office(const char* name) {
    return std::string(DLP_FIXTURES_DIR) + "/office/" + name;
}

// Results of the two entry points for the same bytes. The debug output of both runs is in one
// string, so a message that each form prints once is found twice.
struct Both {
    TextResult file, buffer;
    std::string printed;
};

// Writes the content to a scratch file for the file form and passes the same bytes to the buffer
// form, so any difference between the results comes from the extractor. The file form runs first,
// which sets the order of the messages in the captured output.
Both RunBoth(const TextExtractor& x, const std::string& content) {
    ScratchDir dir;
    const std::string path = dir.File("doc", content);
    Both r;
    r.printed = CaptureDebug([&] {
        r.file = x.GetTextFromFile(path, static_cast<int64_t>(content.size()), "m", 1);
        r.buffer = x.GetTextFromBuffer("n", content, static_cast<int64_t>(content.size()), "m", 1);
    });
    return r;
}

// Declares the two prefixes the crafted Word bodies use. A body with another prefix needs its
// declaration added here, or a namespace-aware parser will refuse it.
constexpr const char* kWordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// Builds a small package without a relationships part, so the main part has to be found under its
// usual name, word/document.xml. The body is inserted as it is, which lets a test pass broken XML
// on purpose.
std::string Docx(const std::string& body) {
    return MakeArchive(Writer::Zip,
                       {{"[Content_Types].xml", "<Types/>"},
                        {"word/document.xml", std::string("<w:document ") + kWordNs + "><w:body>" +
                                                  body + "</w:body></w:document>"}});
}

// A dynamic_cast of a pointer gives null when the object is of another class, so each line checks
// the concrete extractor behind the returned reference.
TEST(DocWordX, FactoryRoutesOoxmlAndPdf) {
    EXPECT_NE(dynamic_cast<const DocWordX*>(&TextExtractorFactory(mime::kWordX)), nullptr);
    EXPECT_NE(dynamic_cast<const DocPptX*>(&TextExtractorFactory(mime::kPptX)), nullptr);
    EXPECT_NE(dynamic_cast<const DocExcelX*>(&TextExtractorFactory(mime::kExcelX)), nullptr);
    // The spaces around the type are intended: the lookup has to ignore them.
    EXPECT_NE(dynamic_cast<const DocPdf*>(&TextExtractorFactory(" application/pdf ")), nullptr);
}

TEST(DocWordX, ConvertsEveryKindItRecognises) {
    // One extractor gets all these contents under the same name and type, so the kind has to be
    // recognised from the bytes. What is no known format comes back unchanged as plain text.
    const struct {
        const char* what;
        // Fixtures cover what LibreOffice writes; the Docx() and MakeArchive() rows isolate one
        // rule each. In the relationships row both candidate parts exist, and the expected text
        // shows that _rels/.rels wins over the usual name.
        std::string content;
        // A paragraph end gives a newline, also for a paragraph nested in a run: the inner one
        // ends "box\n" and the outer one adds the second newline. A symbol in the private range
        // loses its F000 offset, so F04A becomes 4A, "J"; 263A is taken as it is, while the
        // surrogate D800 and the non-hexadecimal "zz" give nothing. "wps a14" is a list whose
        // entries must all be understood, so that choice yields to its fallback.
        std::string text;
    } cases[] = {
        {"LibreOffice docx", ReadFile(Fixture("sample.docx")),
         "机密项目计划\nconfidential plan line two\n"},
        {"LibreOffice docx with a table and split runs", ReadFile(Office("table.docx")),
         "Opening paragraph\ncell one 机密项目\nsecond paragraph in cell\ncell two\nrow two\n"
         "confidential\nClosing paragraph\n"},
        {"LibreOffice odt", ReadFile(Fixture("sample.odt")),
         "机密项目计划\nconfidential plan line two\n"},
        {"LibreOffice rtf", ReadFile(Fixture("sample.rtf")),
         "机密项目计划\nconfidential plan line two\n"},
        {"anything else is its own text", "just words, 机密", "just words, 机密"},
        {"tabs and breaks in runs, not in paragraph properties",
         Docx("<w:p><w:pPr><w:tabs><w:tab w:val=\"left\"/></w:tabs></w:pPr>"
              "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r></w:p>"),
         "a\tb\nc\n"},
        {"alternate content read once",
         Docx("<w:p><w:r><mc:AlternateContent><mc:Choice><w:p><w:r><w:t>box</w:t></w:r></w:p>"
              "</mc:Choice><mc:Fallback><w:p><w:r><w:t>box</w:t></w:r></w:p></mc:Fallback>"
              "</mc:AlternateContent></w:r></w:p>"),
         "box\n\n"},
        {"a choice whose requirements are understood, not its fallback",
         Docx("<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:p><w:r><w:t>choice"
              "</w:t></w:r></w:p></mc:Choice><mc:Fallback><w:p><w:r><w:t>fallback</w:t></w:r>"
              "</w:p></mc:Fallback></mc:AlternateContent></w:r></w:p>"),
         "choice\n\n"},
        {"the fallback of a choice that requires what is not understood",
         Docx("<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps a14\"><w:p><w:r><w:t>"
              "choice</w:t></w:r></w:p></mc:Choice><mc:Fallback><w:p><w:r><w:t>fallback</w:t>"
              "</w:r></w:p></mc:Fallback></mc:AlternateContent></w:r></w:p>"),
         "fallback\n\n"},
        {"symbols are text",
         Docx("<w:p><w:r><w:t>a</w:t><w:sym w:font=\"Wingdings\" w:char=\"F04A\"/>"
              "<w:sym w:char=\"263A\"/><w:sym w:char=\"D800\"/><w:sym w:char=\"zz\"/></w:r></w:p>"),
         "aJ☺\n"},
        {"the main part the relationships name, not a decoy",
         MakeArchive(Writer::Zip,
                     {{"[Content_Types].xml", "<Types/>"},
                      {"_rels/.rels",
                       "<Relationships><Relationship Id=\"r1\" Type=\"http://schemas."
                       "openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                       "Target=\"word/real.xml\"/></Relationships>"},
                      {"word/document.xml", std::string("<w:document ") + kWordNs +
                                                "><w:body><w:p><w:r><w:t>decoy</w:t></w:r></w:p>"
                                                "</w:body></w:document>"},
                      {"word/real.xml", std::string("<w:document ") + kWordNs +
                                            "><w:body><w:p><w:r><w:t>机密</w:t></w:r></w:p>"
                                            "</w:body></w:document>"}}),
         "机密\n"},
        {"LibreOffice docx: headers, footers, notes and comments after the body",
         ReadFile(Office("parts.docx")),
         "Body paragraph one.\nBody paragraph two.\nCommented paragraph three.\n"
         "页眉机密 header words\n页脚 footer words\n\n\n\t脚注 footnote words\n\n\n"
         "\t尾注 endnote words\n批注 comment words\n"},
        {"deleted text and field codes are not text",
         Docx("<w:p><w:r><w:instrText>PAGE</w:instrText><w:delText>gone</w:delText>"
              "<w:t>kept</w:t></w:r></w:p>"),
         "kept\n"},
        {"package without a main part is walked as an archive",
         MakeArchive(Writer::Zip, {{"other.xml", "<a>x</a>"}}), "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Both r = RunBoth(DocWordX(), c.content);
        // Whole texts are compared, so text that should have been left out, such as a decoy or a
        // field code, fails the case just as missing text does.
        EXPECT_EQ(r.file.text, c.text);
        EXPECT_EQ(r.buffer.text, c.text);
        EXPECT_FALSE(r.file.elapsed.empty());
        EXPECT_FALSE(r.buffer.elapsed.empty());
        // Covers both forms at once, and also the package without a main part: falling back to the
        // archive walk must not be reported as an error.
        EXPECT_EQ(r.printed.find("Error"), std::string::npos) << r.printed;
    }
}

TEST(DocWordX, ReportsWhatItCannotRead) {
    // Each row fails at a different stage: opening the archive, parsing the main part, the
    // document type declaration, and RTF group nesting. Entities are refused at the declaration of
    // "a", before "&b;" is reached, so nothing is expanded. In the broken main part the "x" has
    // already been read when </w:p> meets the open w:t, so it is kept, without the newline that a
    // finished paragraph would add.
    const struct {
        const char* what;
        std::string content;
        std::string text;  // what was read before the error
        const char* error;
    } cases[] = {
        {"ZIP signature, broken archive", std::string("PK\x03\x04", 4) + "garbage", "", ""},
        {"main part broken after its first paragraph",
         Docx("<w:p><w:r><w:t>机密 first</w:t></w:r></w:p><w:p><w:r><w:t>x</w:p>"), "机密 first\nx",
         "mismatched tag"},
        {"entity declarations refused",
         MakeArchive(Writer::Zip,
                     {{"[Content_Types].xml", "<Types/>"},
                      {"word/document.xml",
                       "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                       "<d>&b;</d>"}}),
         "", "entity \"a\" declared"},
        {"RTF nested past the limit", "{\\rtf1" + std::string(5000, '{'), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Both r = RunBoth(DocWordX(), c.content);
        EXPECT_EQ(r.file.text, c.text);
        EXPECT_EQ(r.buffer.text, c.text);
        // The elapsed time is filled in exactly when some text was read, even if an error
        // followed; a result without text has none.
        EXPECT_EQ(r.file.elapsed.empty(), c.text.empty());
        // The announcement, then one message per form.
        size_t messages = 0;
        // Each search starts one character after the previous match, so the loop moves on and ends
        // at npos.
        for (size_t at = 0;
             (at = r.printed.find("Error opening docx file: ", at)) != std::string::npos; ++at)
            ++messages;
        EXPECT_EQ(messages, 2u) << r.printed;
        EXPECT_NE(r.printed.find(c.error), std::string::npos) << r.printed;
    }
}

TEST(DocWordX, MissingFileAndCallbackForm) {
    ScratchDir dir;
    TextResult missing;
    // The file form is given a path inside a fresh scratch directory where nothing was written, so
    // opening it has to fail.
    const std::string printed = CaptureDebug(
        [&] { missing = DocWordX().GetTextFromFile(dir.path() + "/none", 0, "m", 1); });
    EXPECT_EQ(missing.text, "");
    EXPECT_EQ(missing.elapsed, "");
    // The announcement and the error are searched as one string, so they must follow each other
    // directly, with nothing printed in between.
    EXPECT_NE(printed.find("提取文本: 正在解析docx(file)文档...\nError opening docx file: open "),
              std::string::npos)
        << printed;

    // The handler gets the whole text once, also when it is empty.
    const std::string docx = ReadFile(Fixture("sample.docx"));
    std::vector<std::string> pieces;
    // The size 7 is not the document's length: it has to reach the handler as the caller gave it,
    // while the length argument is measured from the text. The returned 5 is an arbitrary value
    // that must come back as the call's status.
    auto handler = [&](std::string_view name, int64_t size, std::string_view mime,
                       std::string_view text, int64_t len, void*) -> HandlerResult {
        EXPECT_EQ(name, "n");
        EXPECT_EQ(size, 7);
        EXPECT_EQ(mime, "m");
        EXPECT_EQ(len, static_cast<int64_t>(text.size()));
        pieces.emplace_back(text);
        return {5, std::nullopt};
    };
    const CallbackResult r =
        DocWordX().GetTextFromBufferWithCallback("n", docx, 7, "m", 1, handler, nullptr);
    const CallbackResult empty =
        DocWordX().GetTextFromBufferWithCallback("n", Docx(""), 7, "m", 1, handler, nullptr);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(empty.status, 5);
    // Comparing the whole vector also checks the number of calls: one for each document, the
    // second with an empty text from a body without paragraphs.
    EXPECT_EQ(pieces, (std::vector<std::string>{"机密项目计划\nconfidential plan line two\n", ""}));
}

constexpr const char* kSlideNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// The tests below wrap notes, layouts and masters in this same p:sld root, so the root element
// cannot tell the kinds of part apart; the member's path has to.
std::string Slide(const std::string& body) {
    return std::string("<p:sld ") + kSlideNs + "><p:cSld><p:spTree>" + body +
           "</p:spTree></p:cSld></p:sld>";
}

TEST(DocPptX, ReadsSlidesInSlideOrderThenNotes) {
    // Eleven slides: slide10 and slide11 follow slide9 although the archive stores
    // slide10 before slide9; slide 1 has speaker notes, read after the slides. The
    // masters' and layouts' placeholders are prompts no slide shows.
    const std::string deck = ReadFile(Office("deck.pptx"));
    const Both r = RunBoth(DocPptX(), deck);
    // Neither paragraphs nor slides are separated in a presentation's text, so "marker01" runs
    // straight into "second box 1".
    std::string expected = "Slide 1 marker01second box 1Second slide 机密 keywordsecond box 2";
    for (int i = 3; i <= 11; ++i) {
        // The longest line, "Slide 11 marker11second box 11", takes 30 characters and the
        // terminator, well within the 64.
        char slide[64];
        std::snprintf(slide, sizeof slide, "Slide %d marker%02dsecond box %d", i, i, i);
        expected += slide;
    }
    expected += "speaker notes only";
    EXPECT_EQ(r.file.text, expected);
    // The buffer form also has the indentation LibreOffice writes between elements.
    std::string buffer = r.buffer.text;
    // Spaces are removed from both sides because the expected text has spaces of its own. Other
    // white space stays, so a stray newline or tab in the buffer form would still fail the
    // comparison.
    std::erase_if(buffer, [](char c) { return c == ' '; });
    std::erase_if(expected, [](char c) { return c == ' '; });
    EXPECT_EQ(buffer, expected);
    // Without this check the comparison above would also pass if the buffer form dropped the
    // indentation.
    EXPECT_GT(r.buffer.text.size(), r.file.text.size());
}

TEST(DocPptX, BufferFormKeepsWhiteSpaceBetweenElementsFileFormDropsIt) {
    // Slide 2 is stored before slide 1, so the expected order has to come from the number in the
    // name, not from the position in the archive.
    const std::string pptx = MakeArchive(
        Writer::Zip, {{"ppt/slides/slide2.xml", Slide("<a:t>third</a:t>")},
                      {"ppt/slides/slide1.xml", Slide("<a:t>one &amp; </a:t>\n    <a:t>two</a:t>")},
                      {"ppt/notesSlides/notesSlide1.xml", Slide("<a:t>notes</a:t>")},
                      {"ppt/presentation.xml", "<p:presentation/>"},
                      {"[Content_Types].xml", "<Types/>"}});
    const Both r = RunBoth(DocPptX(), pptx);
    // The node between the two a:t elements, a newline and four spaces, is kept here and dropped
    // by the file form. The space after "&amp;" belongs to a node with other text and survives in
    // both.
    EXPECT_EQ(r.buffer.text, "one & \n    twothirdnotes");
    // A text node that holds more than white space is kept whole, its spaces too.
    EXPECT_EQ(r.file.text, "one & twothirdnotes");
    EXPECT_EQ(r.printed.find("Error"), std::string::npos);
    size_t ends = 0;
    for (size_t at = 0;
         (at = r.printed.find("End decoding pptx file: EOF\n", at)) != std::string::npos; ++at)
        ++ends;
    EXPECT_EQ(ends, 6u);  // two slides and the notes, two forms
}

// After the slides: the notes without the notes page's fields, then the text a master
// or layout draws on every slide, without its placeholders' prompts.
TEST(DocPptX, NotesThenWhatMastersAndLayoutsShow) {
    // The first argument goes where a shape declares itself a placeholder. An empty string gives
    // an ordinary shape, whose text a master or layout really draws.
    const auto shape = [](const std::string& placeholder, const std::string& text) {
        return "<p:sp><p:nvSpPr><p:nvPr>" + placeholder +
               "</p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>" + text +
               "</a:t></a:r></a:p></p:txBody></p:sp>";
    };
    // The parts are stored in the reverse of the order they are read in, so the result cannot come
    // from the archive's order. The type "body" appears twice on purpose: in the notes it holds
    // the speaker's words and is kept, in the master it is a prompt and is dropped.
    const std::string pptx = MakeArchive(
        Writer::Zip,
        {{"ppt/slideLayouts/slideLayout1.xml",
          Slide(shape("<p:ph type=\"title\"/>", "Click to edit") + shape("", "layout logo"))},
         {"ppt/slideMasters/slideMaster1.xml",
          Slide(shape("<p:ph type=\"body\"/>", "Second level") + shape("", "机密 banner"))},
         {"ppt/notesSlides/notesSlide1.xml",
          Slide(shape("<p:ph type=\"sldNum\"/>", "&lt;number&gt;") +
                shape("<p:ph type=\"body\"/>", "the notes"))},
         {"ppt/slides/slide1.xml", Slide(shape("<p:ph type=\"title\"/>", "title"))},
         {"ppt/presentation.xml", "<p:presentation/>"},
         {"[Content_Types].xml", "<Types/>"}});
    // In order: the slide, the notes without their "<number>" field, the master, the layout. A
    // slide's own title placeholder counts as text.
    EXPECT_EQ(RunBoth(DocPptX(), pptx).file.text, "titlethe notes机密 bannerlayout logo");
}

TEST(DocPptX, BrokenInput) {
    // Not a ZIP: the file form is silent, the buffer form says so.
    const Both notZip = RunBoth(DocPptX(), "not a zip at all");
    EXPECT_EQ(notZip.file.text, "");
    EXPECT_EQ(notZip.file.elapsed, "");
    EXPECT_EQ(notZip.buffer.text, "");
    EXPECT_EQ(notZip.buffer.elapsed, "");
    EXPECT_EQ(notZip.printed.find("Error decoding"), std::string::npos);
    EXPECT_NE(notZip.printed.find("Error creating pptx reader: "), std::string::npos);

    // A broken slide keeps what it gave before the error; the others are whole.
    std::string deep;
    // The nesting is well formed, only very deep. Code that called itself once per element would
    // need 100000 stack frames here, so the reader has to keep its depth outside the call stack.
    for (int i = 0; i < 100000; ++i) deep += "<a:g>";
    deep += "<a:t>deep 机密</a:t>";
    for (int i = 0; i < 100000; ++i) deep += "</a:g>";
    const Both broken = RunBoth(
        DocPptX(),
        MakeArchive(Writer::Zip, {{"[Content_Types].xml", "<Types/>"},
                                  {"ppt/presentation.xml", "<p:presentation/>"},
                                  {"ppt/slides/slide1.xml", Slide("<a:t>before</a:t><a:t>x</a:b>")},
                                  {"ppt/slides/slide2.xml", Slide(deep)}}));
    // Slide 1 breaks at </a:b>, after "x" was read, so "beforex" remains. Slide 2 is still read,
    // which shows that an error ends one part and not the whole deck.
    EXPECT_EQ(broken.file.text, "beforexdeep 机密");
    EXPECT_EQ(broken.buffer.text, "beforexdeep 机密");
    EXPECT_NE(broken.printed.find("Error decoding pptx file: XML syntax error on line 1: "
                                  "mismatched tag"),
              std::string::npos)
        << broken.printed;
}

TEST(OfficePackage, PartsCountAgainstTheArchiveLimits) {
    // A main part that inflates past the per-member limit stops there: the text
    // read up to it is kept, and the rest of the part is never produced.
    ExtractionOptions options;
    // The body is about 4 MiB, far below the first bound of 1 GiB, so the second, 1 MiB, is the
    // one that stops it.
    options.bounds = {int64_t{1} << 30, int64_t{1} << 20};
    // The run carries the bounds in and the record of what was left unread out. That is why the
    // test calls Run() with a context: the GetTextFrom... forms used above take no options.
    Extraction run(ExtractorRegistry::Library(), options);
    // This paragraph differs from the filler, so the check below can tell that the text kept is
    // the start of the part.
    std::string body = "<w:p><w:r><w:t>机密 at the start</w:t></w:r></w:p>";
    while (body.size() < (4u << 20)) body += "<w:p><w:r><w:t>filler</w:t></w:r></w:p>";
    const std::string docx = Docx(body);
    TextResult r;
    const std::string printed = CaptureDebug(
        [&] { r = DocWordX().Run(Source::Buffer("n", docx, 0, "m"), ExtractContext::Start(run)); });
    // The cut has to be recorded in the run as well as printed: a caller that does not see the
    // debug output can still learn that the text is incomplete.
    ASSERT_FALSE(run.TakeUnread().empty());
    EXPECT_TRUE(r.text.starts_with("机密 at the start\nfiller\n"));
    // The bound counts inflated XML, not text. A filler paragraph is 39 bytes of XML and gives 7
    // of text, so 1 MiB of the part yields roughly 188,000 bytes.
    EXPECT_LT(r.text.size(), size_t{1} << 20);
    EXPECT_NE(printed.find(compress::kMemberLimitMessage), std::string::npos);
}

TEST(OfficePackage, DocumentsInsideArchivesAreChecked) {
    // A .docx inside a .zip inside a .7z, and a .pptx and a Word .doc beside it.
    const std::string zip =
        MakeArchive(Writer::Zip, {{"report.docx", ReadFile(Office("table.docx"))},
                                  {"deck.pptx", ReadFile(Office("deck.pptx"))},
                                  {"old.doc", ReadFile(Office("report.doc"))}});
    ScratchDir dir;
    const std::string path =
        dir.File("outer.7z", MakeArchive(Writer::SevenZip, {{"inner.zip", zip}}));
    // One call has to go through two archive formats and then three document formats. The checks
    // are searches because the members' texts share one result.
    const TextResult r = ExtractTextFromFile(path, 0);
    EXPECT_NE(r.text.find("cell one 机密项目\n"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("Second slide 机密 keyword"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("Paragraph 0: the confidential"), std::string::npos) << r.text;
}

TEST(OfficePackage, MembersBesideTheDocumentAreChecked) {
    // What a package carries beside its document's parts is read one level deeper:
    // a text, a ZIP holding another, and a text named like a picture (the content
    // decides). XML parts the document does not use are not its text.
    const std::string docx = MakeArchive(
        Writer::Zip, {{"[Content_Types].xml", "<Types/>"},
                      {"word/document.xml",
                       std::string("<w:document ") + kWordNs +
                           "><w:body><w:p><w:r><w:t>body</w:t></w:r></w:p></w:body></w:document>"},
                      {"customXml/item1.xml", "<?xml version=\"1.0\"?><x>unused part</x>"},
                      {"secret.txt", "beside 机密\n"},
                      {"inner.zip", MakeArchive(Writer::Zip, {{"deep.txt", "deep 机密\n"}})},
                      {"word/media/image1.png", "renamed 机密\n"}});
    const Both r = RunBoth(DocWordX(), docx);
    // Both forms must treat the extra members alike; the pointers avoid copying the results.
    for (const TextResult* t : {&r.file, &r.buffer}) {
        // The document's own text comes first. The order of the other members is left open, so
        // they are searched for one by one.
        EXPECT_TRUE(t->text.starts_with("body\n")) << t->text;
        for (const char* want : {"beside 机密", "deep 机密", "renamed 机密"})
            EXPECT_NE(t->text.find(want), std::string::npos) << want << " in " << t->text;
        EXPECT_EQ(t->text.find("unused part"), std::string::npos) << t->text;
    }
    // Through the front door and the keyword check's pieces, inside an archive too.
    ScratchDir dir;
    // Adds one more level: the deepest text now lies in outer.zip, report.docx, inner.zip,
    // deep.txt.
    const std::string inZip =
        dir.File("outer.zip", MakeArchive(Writer::Zip, {{"report.docx", docx}}));
    std::string pieces;
    // The pieces are joined before the search, since a word may be divided between two of them.
    ExtractTextFromFileInPieces(inZip, 0, [&](std::string_view p, std::string_view) {
        pieces.append(p);
        return true;
    });
    EXPECT_NE(pieces.find("deep 机密"), std::string::npos) << pieces;
}

}  // namespace
}  // namespace dlp::doctotext
