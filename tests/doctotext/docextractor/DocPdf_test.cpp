// DocPdf: PDF text through poppler beside pdftotext, broken and hostile documents,
// encryption, the parallel page path and the silence of poppler while the debug
// switch is off.
#include "doctotext/docextractor/DocPdf.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf-engine/AnnotationText.hpp"
#include "support/DebugCapture.hpp"
#include "support/Fixture.hpp"
#include "support/PdfMaker.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::CaptureDebug;
using testing::Fixture;
using testing::PdfFile;
using testing::PdfOfPages;
using testing::PdfPage;
using testing::PdfStream;
using testing::ShowText;
using testing::TextPage;
using testing::UndecodablePage;

constexpr std::string_view kMime = "application/pdf";

// Splits on whitespace, which includes the form feed between pages, so "first page\n\n\fthird
// page" gives first, page, third, page. Comparing word lists therefore checks content and order
// and ignores line breaks, blank lines and page breaks.
std::vector<std::string> Words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Counts matches at the start of a line only, so a prefix quoted in the middle of a message is not
// counted. A last line without a newline still counts, and empty text gives 0. A short prefix such
// as "Error" covers every longer message that begins with it.
size_t LinesStartingWith(std::string_view printed, std::string_view prefix) {
    size_t n = 0;
    std::istringstream in{std::string(printed)};
    for (std::string line; std::getline(in, line);) n += line.starts_with(prefix);
    return n;
}

// Runs the command through the shell and returns its standard output. The exit status is dropped,
// so a program that is not installed looks the same as one that printed nothing; callers have to
// tell the two apart by the text they expect.
std::string Output(const std::string& command) {
    std::string out;
    // pclose as the deleter closes the pipe and waits for the child on every return path. The
    // deleter is not run for a null pointer, so a failed popen just yields an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    return out;
}

// The lone dash sends the text to standard output. The path is put between single quotes, so it
// may hold spaces but no single quote. Standard error is discarded because the broken documents
// make the tool complain.
std::string Pdftotext(const std::string& path) {
    return Output("pdftotext -enc UTF-8 '" + path + "' - 2>/dev/null");
}

// Holds no whitespace, so Words yields exactly one entry for each page, and a list of these
// markers can be compared directly with the words of a document.
std::string PageMarker(int page) {
    return "page-" + std::to_string(page) + "-marker";
}

// Pages 1..n each showing PageMarker(page).
std::string MarkedPages(int n) {
    std::vector<PdfPage> pages;
    for (int i = 1; i <= n; ++i) pages.push_back(TextPage(PageMarker(i)));
    return PdfOfPages(pages);
}

// The broken page sits between two good ones, so a reader that stops at the first failure loses
// "third page" and is told apart from one that skips the page and goes on.
std::string ThreePagesMiddleUndecodable() {
    return PdfOfPages({TextPage("first page"), UndecodablePage(), TextPage("third page")});
}

// Keeps the result of one call together with what CaptureDebug returned for it, so a test can
// check text and messages of the same run.
struct Extraction {
    TextResult result;
    std::string printed;
};

// The size is separate from the view's own length so that tests can pass one that disagrees with
// the bytes. The lambda fills r.result by reference while the capture runs, and each call uses a
// fresh DocPdf, so no extractor object carries state from one call to the next.
Extraction FromBuffer(std::string_view bytes, int64_t size) {
    Extraction r;
    r.printed =
        CaptureDebug([&] { r.result = DocPdf().GetTextFromBuffer("n", bytes, size, kMime, 1); });
    return r;
}
Extraction FromBuffer(std::string_view bytes) {
    return FromBuffer(bytes, static_cast<int64_t>(bytes.size()));
}

Extraction FromFile(const std::string& path) {
    Extraction r;
    r.printed = CaptureDebug([&] { r.result = DocPdf().GetTextFromFile(path, 0, kMime, 1); });
    return r;
}

// Both forms over the same bytes.
std::vector<Extraction> BothForms(const std::string& bytes) {
    // Must live until the file has been read. Both extractions run inside the return expression,
    // before this directory object is destroyed, and the braces evaluate left to right, so the
    // file form is always element 0.
    ScratchDir dir;
    return {FromFile(dir.File("doc.pdf", bytes)), FromBuffer(bytes)};
}

TEST(DocPdf, LibreOfficeSampleInBothForms) {
    const std::string path = Fixture("sample.pdf");
    const Extraction file = FromFile(path);
    const Extraction buffer = FromBuffer(dlp::test::ReadFile(path));
    EXPECT_NE(file.result.text.find("机密项目计划"), std::string::npos);
    EXPECT_NE(file.result.text.find("confidential plan line two"), std::string::npos);
    // The two forms have to agree byte for byte, not just word for word.
    EXPECT_EQ(file.result.text, buffer.result.text);
    EXPECT_FALSE(file.result.elapsed.empty());
    EXPECT_FALSE(buffer.result.elapsed.empty());
    // Equality on the whole output rather than a search: a good document prints its one starting
    // line and nothing else, neither an error nor a poppler message. The file and buffer forms
    // differ only in the word in brackets.
    EXPECT_EQ(file.printed, "提取文本: 正在解析pdf(file)文档...\n");
    EXPECT_EQ(buffer.printed, "提取文本: 正在解析pdf(buffer)文档...\n");
}

TEST(DocPdf, SameWordsInTheSameOrderAsPdftotext) {
    ScratchDir dir;
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"LibreOffice sample", Fixture("sample.pdf")},
        // Drawn bottom line first: the reading order puts the upper line first.
        {"lines drawn out of reading order",
         dir.File(
             "order.pdf",
             PdfOfPages({{ShowText("lower line", 600) + " " + ShowText("upper line", 700), ""}}))},
        {"undecodable middle page", dir.File("broken.pdf", ThreePagesMiddleUndecodable())},
        {"many pages", dir.File("many.pdf", MarkedPages(64))},
    };
    for (const auto& c : cases) {
        const auto ours = Words(DocPdf().GetTextFromFile(c.path, 0, kMime, 1).text);
        // Without this check two empty word lists would count as agreement.
        EXPECT_FALSE(ours.empty()) << c.what;
        EXPECT_EQ(ours, Words(Pdftotext(c.path))) << c.what;
    }
}

// A PDF text string in UTF-16BE with its byte order mark, as a hex string.
std::string Utf16Hex(std::u16string_view text) {
    // Writes each 16-bit unit as four hex digits, highest four bits first: 'n' is 0x006E, and the
    // shifts 12, 8, 4 and 0 pick 0, 0, 6 and E. A character beyond the 16-bit range already
    // arrives as two units, a surrogate pair, which is also how UTF-16BE stores it.
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    for (char16_t c : text)
        for (int shift = 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 0xF];
    return out + ">";
}

// Objects are numbered by their position in the list, starting at 1, and the references rely on
// it: inserting an entry in the middle shifts all later ones. Object 10, the list box, is named in
// the form's Fields but not in the page's Annots, so its value can only be found through the form.
// Object 12 is in both and must still appear once. The value of widget 11 is held by its parent,
// object 9.
TEST(DocPdf, AnnotationContentsAndFormFieldValuesFollowThePages) {
    // Catalog with a form, pages, one page whose annotations are a sticky note, a
    // free text box, a link, a popup and the widgets of the fields.
    const std::string pdf = PdfFile({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R 10 0 R 12 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 "
        "R >> >> /Contents 5 0 R /Annots [6 0 R 7 0 R 8 0 R 13 0 R 11 0 R 12 0 R] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        PdfStream(ShowText("page words")),
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents " +
            Utf16Hex(u"便签机密\nnote") + " >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [10 40 200 60] /DA (/Helv 10 Tf 0 g) "
        "/Contents (typed box) >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 70 30 90] /Contents (link tip) >>",
        // A text field whose widget is its kid, a list box showing the option's
        // display text rather than its export value, and an editable combo box
        // holding typed text that matches none of its items.
        "<< /FT /Tx /T (owner) /Kids [11 0 R] /V " + Utf16Hex(u"表单机密") + " >>",
        "<< /FT /Ch /T (level) /Opt [[(L1) (public)] [(L2) (restricted)]] /V (L2) /Rect [10 "
        "130 200 150] /Type /Annot /Subtype /Widget /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [10 100 200 120] /P 3 0 R >>",
        "<< /FT /Ch /Ff 393216 /T (project) /Opt [(alpha) (beta)] /V (typed project) /Rect [10 "
        "160 200 180] /Type /Annot /Subtype /Widget /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [10 200 200 260] /Contents (popup copy) >>",
    });
    for (const Extraction& r : BothForms(pdf)) {
        const std::string& text = r.result.text;
        // The text of a page ends in a form feed, so whatever follows the last one was added after
        // the pages.
        const size_t tail = text.rfind('\f');
        ASSERT_NE(tail, std::string::npos) << text;
        EXPECT_NE(text.find("page words"), std::string::npos) << text;
        // The line break inside the sticky note becomes a space, so each item takes one line.
        // Notes come first, then fields in the order of the Fields array. The link tip and the
        // popup copy must be absent, and the list box's stored value L2 appears as its display
        // text, "restricted".
        EXPECT_EQ(text.substr(tail + 1),
                  "便签机密 note\ntyped box\n表单机密\nrestricted\ntyped project\n");
    }
    // LibreOffice's export of a comment: a sticky note and its popup, read once.
    const std::string made = FromFile(Fixture("note.pdf")).result.text;
    EXPECT_NE(made.find("Body paragraph."), std::string::npos) << made;
    // If there were no form feed, npos + 1 would wrap to 0 and the whole text would be compared,
    // which fails because the body paragraph is in it.
    EXPECT_EQ(made.substr(made.rfind('\f') + 1), "批注机密NOTE\n");
}

TEST(DocPdf, AnnotationsSharingOneStringAreBoundedByTheDocument) {
    // 3,000 notes whose contents are one 20 KB string object: 60 MB of lines unbounded.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "",
                                        "(" + std::string(20000, 'n') + ")"};
    std::string annots;
    for (int i = 0; i < 3000; ++i) {
        // The number has to be taken before the push: four objects exist at the start, so the
        // first note becomes object 5.
        annots += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents 4 0 R >>");
    }
    // Fills the slot left empty above, now that the list of references is complete. The page has
    // to stay object 3 because the Kids array names it.
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    const std::string pdf = PdfFile(objects);
    const Extraction r = FromBuffer(pdf);
    // A lower limit as well, so that dropping all the annotations would not pass as keeping within
    // the bound.
    EXPECT_GT(r.result.text.size(), 20000u);
    // The allowance grows with the size of the document on top of a fixed minimum; the last 16
    // bytes are slack over the engine's two constants.
    EXPECT_LE(r.result.text.size(), pdf.size() * engines::pdf::kMaxLineBytesPerInputByte +
                                        engines::pdf::kMinLineBytes + 16);
    // One message for the whole document, not one for each note left out.
    EXPECT_EQ(LinesStartingWith(r.printed, "Error reading pdf annotations: more text"), 1u)
        << r.printed;
}

TEST(DocPdf, UndecodablePageIsReportedOnceAndSkipped) {
    for (const Extraction& r : BothForms(ThreePagesMiddleUndecodable())) {
        // Nothing of the broken page, not even its page break.
        EXPECT_EQ(r.result.text, "first page\n\n\fthird page\n\n\f");
        EXPECT_FALSE(r.result.elapsed.empty());
        // This count and the next work together: one message names page 2, and since the shorter
        // prefix also matches that message, a total of one rules out errors for the other pages.
        EXPECT_EQ(LinesStartingWith(r.printed, "Error reading pdf file: page 2: "), 1u)
            << r.printed;
        EXPECT_EQ(LinesStartingWith(r.printed, "Error reading pdf file:"), 1u);
        // Poppler did complain about the stream, through our route.
        EXPECT_GE(LinesStartingWith(r.printed, "poppler: "), 1u) << r.printed;
    }
}

TEST(DocPdf, EncryptedDocumentsOpenOnlyWithTheEmptyPassword) {
    ScratchDir dir;
    const std::string plain = dir.File("plain.pdf", PdfOfPages({TextPage("sealed words")}));
    const struct {
        const char* user;
        bool opens;
    } cases[] = {{"secret", false}, {"", true}};
    for (const auto& c : cases) {
        const std::string out = dir / (std::string("enc-") + c.user + ".pdf");
        // The user password is quoted because an empty one would otherwise vanish from the command
        // line and shift the arguments after it. The two paths are not quoted, so the scratch
        // directory's path may hold no spaces. A failure stops the test, since there would be no
        // document to read.
        ASSERT_EQ(std::system(("qpdf --encrypt '" + std::string(c.user) + "' owner-pw 256 -- " +
                               plain + " " + out)
                                  .c_str()),
                  0)
            << "qpdf is needed (scripts/install-deps.sh)";
        // Makes sure that the output really differs from the input; if it were a plain copy, the
        // case with the empty password would prove nothing about encryption.
        ASSERT_NE(dlp::test::ReadFile(out), dlp::test::ReadFile(plain));
        const Extraction file = FromFile(out);
        const Extraction buffer = FromBuffer(dlp::test::ReadFile(out));
        for (const Extraction* r : {&file, &buffer}) {
            if (c.opens) {
                EXPECT_EQ(Words(r->result.text), (std::vector<std::string>{"sealed", "words"}));
                EXPECT_FALSE(r->result.elapsed.empty());
            } else {
                EXPECT_TRUE(r->result.text.empty()) << "user password " << c.user;
                EXPECT_TRUE(r->result.elapsed.empty());
                EXPECT_NE(r->printed.find("encrypted"), std::string::npos) << r->printed;
            }
        }
        // The two forms report the refusal under different prefixes, each exactly once, and print
        // neither when the document opens.
        EXPECT_EQ(LinesStartingWith(file.printed, "Error opening pdf file:"), c.opens ? 0u : 1u);
        EXPECT_EQ(LinesStartingWith(buffer.printed, "Error creating pdf reader:"),
                  c.opens ? 0u : 1u);
    }
}

TEST(DocPdf, BufferFormTakesTheSizeArgumentAsTheLength) {
    const std::string pdf = PdfOfPages({TextPage("sized words")});
    const struct {
        const char* what;
        std::string bytes;
        int64_t size;
        bool opens;
    } cases[] = {
        {"text that is no pdf", "just some plain words\n", 22, false},
        {"empty buffer", "", 0, false},
        {"a header and nothing else", "%PDF-1.4\n", 9, false},
        {"size cutting the document after its header", pdf, 16, false},
        {"negative size", pdf, -1, false},
        {"exact size", pdf, static_cast<int64_t>(pdf.size()), true},
        {"size beyond the buffer", pdf, static_cast<int64_t>(pdf.size()) * 4, true},
    };
    for (const auto& c : cases) {
        // A heap block of exactly the buffer's length, so that a read past it is
        // caught by the address sanitizer.
        const auto block = std::make_unique<char[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), block.get());
        // The view carries the real length and c.size the claimed one. A claim of four times the
        // length must still read only what the view holds, while 16 must hide the rest of a
        // document that is complete in memory.
        const Extraction r = FromBuffer(std::string_view(block.get(), c.bytes.size()), c.size);
        if (c.opens) {
            EXPECT_EQ(Words(r.result.text), (std::vector<std::string>{"sized", "words"})) << c.what;
            EXPECT_EQ(LinesStartingWith(r.printed, "Error"), 0u) << c.what;
        } else {
            EXPECT_TRUE(r.result.text.empty()) << c.what;
            EXPECT_TRUE(r.result.elapsed.empty()) << c.what;
            EXPECT_EQ(LinesStartingWith(r.printed, "Error creating pdf reader: "), 1u)
                << c.what << "\n"
                << r.printed;
        }
    }
}

TEST(DocPdf, FilesThatCannotBeOpenedAreRefusedWithoutBlocking) {
    ScratchDir dir;
    const std::string fifo = dir / "fifo.pdf";
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would never
    // return.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir / "missing.pdf", "no such file or directory"},
        {dir.Dir("folder.pdf"), "not a regular file"},
        {fifo, "not a regular file"},  // an open that waits for a writer would hang here
    };
    for (const auto& c : cases) {
        const Extraction r = FromFile(c.path);
        EXPECT_TRUE(r.result.text.empty());
        EXPECT_TRUE(r.result.elapsed.empty());
        // Compares the whole output, so a refused path gives the starting line and a single error
        // with the path and the reason, and nothing from poppler.
        EXPECT_EQ(r.printed, "提取文本: 正在解析pdf(file)文档...\nError opening pdf file: open " +
                                 c.path + ": " + c.reason + "\n");
    }
}

TEST(DocPdf, ReferenceLoopsEndWithTheTextThatCanBeReached) {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string onePage = "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // Builds object 4, the page, for every case. The other numbers are fixed too: 1 catalog, 2
    // page tree, 3 font, 5 page contents and, where present, 6 as the extra object that closes the
    // loop. The parameter adds entries to the resources, which the form case needs to name its
    // form.
    const auto page = [](const std::string& moreResources) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
               "3 0 R >> " +
               moreResources + " >> /Contents 5 0 R >>";
    };
    const struct {
        const char* what;
        std::string pdf;
        const char* reached;
    } cases[] = {
        {"page node among its own kids",
         PdfFile({catalog, "<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 2 >>", font, page(""),
                  PdfStream(ShowText("loop survivor"))}),
         "loop survivor"},
        {"two page nodes holding each other",
         PdfFile({catalog, "<< /Type /Pages /Kids [6 0 R 4 0 R] /Count 2 >>", font, page(""),
                  PdfStream(ShowText("mutual survivor")),
                  "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}),
         "mutual survivor"},
        {"stream length referring to its own stream",
         PdfFile({catalog, onePage, font, page(""),
                  "<< /Length 5 0 R >>\nstream\n" + ShowText("self length") + "\nendstream"}),
         "self length"},
        {"form drawing itself",
         PdfFile({catalog, onePage, font, page("/XObject << /X 6 0 R >>"),
                  PdfStream(ShowText("form page") + " /X Do"),
                  PdfStream("/X Do " + ShowText("inside form", 650),
                            "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << "
                            "/Font << /F1 3 0 R >> /XObject << /X 6 0 R >> >>")}),
         "form page"},
    };
    for (const auto& c : cases) {
        for (const Extraction& r : BothForms(c.pdf)) {
            // Only text outside the loop is required. In the form case that is "form page", drawn
            // by the page itself; how often "inside form" turns up is left open.
            EXPECT_NE(r.result.text.find(c.reached), std::string::npos) << c.what << "\n"
                                                                        << r.printed;
            // A loop does not count as an extraction error. Lines that begin with "poppler: " are
            // still allowed, since they do not match this prefix.
            EXPECT_EQ(LinesStartingWith(r.printed, "Error"), 0u) << c.what << "\n" << r.printed;
        }
    }
}

TEST(DocPdf, ManyPagesComeInPageOrder) {
    std::vector<std::string> expected;
    for (int i = 1; i <= 64; ++i) expected.push_back(PageMarker(i));
    for (const Extraction& r : BothForms(MarkedPages(64))) {
        // Comparing the full list catches a page that is missing, doubled or out of place, such as
        // pages joined in the order they were finished rather than by number.
        EXPECT_EQ(Words(r.result.text), expected);
        EXPECT_EQ(LinesStartingWith(r.printed, "Error"), 0u) << r.printed;
    }
}

TEST(DocPdf, PopplerStaysSilentWhileTheDebugSwitchIsOff) {
    const std::string broken = ThreePagesMiddleUndecodable();
    const std::string notPdf = "no pdf here";
    // Shared by both halves of the test, so the silent run handles exactly the inputs that were
    // just shown to cause messages.
    const auto extract = [&] {
        DocPdf().GetTextFromBuffer("n", broken, static_cast<int64_t>(broken.size()), kMime, 1);
        DocPdf().GetTextFromBuffer("n", notPdf, static_cast<int64_t>(notPdf.size()), kMime, 1);
    };
    // These inputs do make poppler complain ...
    EXPECT_GE(LinesStartingWith(CaptureDebug(extract), "poppler: "), 2u);
    // ... and with the switch off not a byte reaches either stream.
    SetDebug(false);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Runs after both captures have started. They redirect the file descriptors themselves, so
    // output written straight by a C or C++ library would be seen as well.
    extract();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace dlp::doctotext
