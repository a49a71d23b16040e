/*
 * Checks the HTML, XML, JSON and plain text extractors against short inputs and against documents
 * of a few MiB built in loops. The plain forms mostly run through a helper that gives the same
 * bytes once as a scratch file and once as memory, and captures what the file form prints. The
 * callback forms go through a second helper that records chunk sizes, or straight to the extractor
 * the factory picks for a type. The debug switch is shared state, so each capture turns it on
 * first and off again afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocHtml.hpp"
#include "doctotext/docextractor/DocJson.hpp"
#include "doctotext/docextractor/DocText.hpp"
#include "doctotext/docextractor/DocXml.hpp"
#include "doctotext/docextractor/TextExtractorFactory.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;

// Runs an extractor's plain buffer and file forms on the same content and checks
// they agree; returns the text and what was printed under the debug switch.
struct Plain {
    std::string text;
    // Taken from the file form. Empty means the extraction failed; an empty document still has a
    // value here.
    std::string elapsed;
    std::string printed;
};

Plain RunPlain(const TextExtractor& x, std::string_view content) {
    ScratchDir dir;
    const std::string path = dir.File("doc", content);
    SetDebug(true);
    std::optional<ConsoleCapture> console(std::in_place);
    TextResult fromFile = x.GetTextFromFile(path, static_cast<int64_t>(content.size()), "m", 1);
    // Stopped before the buffer form runs, so printed holds the file form's messages alone and
    // tests can compare it with one announcement line.
    std::string printed = testing::StopCapture(console);
    TextResult fromBuffer =
        x.GetTextFromBuffer("n", content, static_cast<int64_t>(content.size()), "m", 1);
    SetDebug(false);
    EXPECT_EQ(fromFile.text, fromBuffer.text);
    // Two runs take different times, so only the presence of a value is compared.
    EXPECT_EQ(fromFile.elapsed.empty(), fromBuffer.elapsed.empty());
    return {fromFile.text, fromFile.elapsed, printed};
}

struct HtmlCase {
    const char* html;
    const char* text;
};

TEST(DocHtml, TextTokensJoined) {
    // The entity row shows the reference rules: &notit; gives ¬ and leaves it; behind, &#x80;
    // reads as €, &#0; becomes U+FFFD, and the unknown &bogus; stays as written. Adjacent
    // paragraphs end up one space apart, as in the row ending in next, while the line break
    // between them in the first row makes it two. In the nested script rows the first closing tag
    // ends only the inner script, or y--> would show up in the text.
    const HtmlCase cases[] = {
        {"<p>a</p>\n<p>b</p>", "a  b"},
        {"&lt;x&gt;", "<x>"},
        {"<script>alert(1)</script>ok", "ok"},
        {"<SCRIPT>x</SCRIPT>ok", "ok"},
        {"<script src=a.js></script><script>\nvar s = '<p>hidden</p>';\n</script>ok", "ok"},
        {"<script>never closed <p>kept</p>", ""},
        {"<style>p { color: red }</style>x", "p { color: red } x"},
        {"<p>&amp;&copy;&notit;&NotEqualTilde;&#x41;&#66;&#x80;&#0;&bogus;</p>",
         "&©¬it;≂̸AB€\xEF\xBF\xBD&bogus;"},
        {"&amp&lt", "&<"},
        {"<title>a &amp; b</title><textarea>&lt;</textarea>", "a & b <"},
        {"<style>&amp;</style>", "&amp;"},
        {"a\r\nb\rc", "a\nb\nc"},
        {"  \n  <b>x</b>", "x"},
        {"<!-- <p>no</p> -->yes<!---->also", "yesalso"},
        {"<!DOCTYPE html><html><head><title>T</title></head><body>B</body></html>", "T B"},
        {"a<br/>b", "a b"},
        {"x < y and <3", "x < y and <3"},
        {"<a href=\"x>y\" title='<b>'>link</a>", "link"},
        {"<div>\xC2\xA0机密\xE3\x80\x80</div>", "机密"},
        {"<script><!--<script>x</script>y--></script>after", "after"},
        {"<SCRIPT><!--<script>x</script>y--></SCRIPT>after", "after"},
        // Inline elements join the text around them; blocks, breaks and cells separate.
        {"<p>机<b>密</b>文<span style=\"x\">件</span></p><p>next</p>", "机密文件 next"},
        {"<p><font face=x>a</font><i>b</i><x-note>c</x-note>d<wbr>e</p>", "abcde"},
        {"<table><tr><td>1</td><td>2</td></tr></table>a<br>b", "1 2 a b"},
        // Scripts end where the tokenizer says: not in attribute values or comments.
        {"<div title=\"<script>\">x</div><!-- <script> -->y<p>z", "x y z"},
        // Alternative texts and field values are text.
        {"<p>see<img src=a.png alt=\"机&amp;密\">below</p>", "see 机&密 below"},
        {"<input type=text value='plan'><textarea>notes</textarea>", "plan notes"},
        {"<p>unterminated <b", "unterminated"},
        {"", ""},
    };
    const DocHtml html;
    for (const HtmlCase& c : cases) {
        SCOPED_TRACE(c.html);
        const Plain r = RunPlain(html, c.html);
        EXPECT_EQ(r.text, c.text);
        // Holds for the empty document and the unterminated tag too: in these cases broken HTML
        // yields less text but does not count as a failure.
        EXPECT_FALSE(r.elapsed.empty());
        EXPECT_EQ(r.printed, "提取文本: 正在解析html(file)文档...\n");
    }
}

TEST(DocHtml, ScriptRemovalIsLinear) {
    // Many openings without a closing tag: a backtracking engine would be quadratic.
    std::string hostile;
    // 200000 openings of 7 characters make 1.4 million; scanning to the end again from each one
    // would take about 1.4e11 steps.
    for (int i = 0; i < 200000; ++i) hostile += "<script";
    // No closing tag: nothing is removed, and the tokenizer sees one unfinished tag.
    EXPECT_EQ(HtmlText(hostile + "end"), "");
    EXPECT_EQ(HtmlText(hostile + "</script>tail"), "tail");
}

TEST(DocXml, CharacterDataUntilEndOrError) {
    // An XML error keeps the character data read before it: the mismatched end tag still leaves x,
    // and the undefined &nbsp; leaves text with its trailing space. Whitespace inside elements is
    // kept and no separator is added between them, CR LF becomes one LF, and CDATA comes through
    // unparsed. A declared encoding of GBK, or an entity declared in the DOCTYPE, stops the
    // reading before there is any text.
    const struct {
        const char* xml;
        const char* text;
        const char* printedTail;  // the last line printed
    } cases[] = {
        {"<a>x<b> y </b></a>", "x y ", "End decoding xml file: EOF\n"},
        {"<a>x</b>", "x", "Error decoding xml file: XML syntax error on line 1: mismatched tag\n"},
        {"<?xml version=\"1.0\" encoding=\"GBK\"?><a>\xBB\xFA</a>", "",
         "Error decoding xml file: XML syntax error on line 1: encoding \"GBK\" declared, only "
         "UTF-8 is read\n"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a>机密</a>", "机密",
         "End decoding xml file: EOF\n"},
        {"<a>l1\r\nl2<![CDATA[<raw>]]>&amp;&#x41;</a>", "l1\nl2<raw>&A",
         "End decoding xml file: EOF\n"},
        {"<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", "",
         "Error decoding xml file: XML syntax error on line 1: entity \"e\" declared, only "
         "predefined entities are read\n"},
        {"<a>text &nbsp; more</a>", "text ",
         "Error decoding xml file: XML syntax error on line 1: undefined entity\n"},
    };
    const DocXml xml;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const Plain r = RunPlain(xml, c.xml);
        EXPECT_EQ(r.text, c.text);
        // Set even when the parse ends in an error, since the text so far counts as a result;
        // DocJson differs here.
        EXPECT_FALSE(r.elapsed.empty());
        EXPECT_TRUE(r.printed.starts_with("提取文本: 正在解析xml(file)文档...\n")) << r.printed;
        EXPECT_TRUE(r.printed.ends_with(c.printedTail)) << r.printed;
    }
}

TEST(DocXml, LargeDocumentsReadWholeOrUpToTheirError) {
    // Tokens straddle the reads of the file. An error near the end sends the document
    // to the strict parser, which reads it once more from its first byte.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>", text;
    for (int i = 0; xml.size() < (3u << 20); ++i) {
        const std::string n = std::to_string(i);
        // For i = 0 the row yields 机密 0, a line feed, <c0> and 中: the attributes and the comment
        // give no text, CR LF shrinks to LF, and the CDATA marks vanish. The running number makes
        // a lost or repeated piece show up in the comparison.
        xml += "<row id=\"" + n + "\" t='a&amp;b'>机密 " + n + "\r\n<![CDATA[<c" + n +
               ">]]>&#x4E2D;<!-- " + n + " --></row>";
        text += "机密 " + n + "\n<c" + n + ">中";
    }
    const Plain whole = RunPlain(DocXml(), xml + "</root>");
    EXPECT_EQ(whole.text, text);
    EXPECT_TRUE(whole.printed.ends_with("End decoding xml file: EOF\n")) << whole.printed;
    const Plain broken = RunPlain(DocXml(), xml + "tail &nbsp;</root>");
    // The rows must appear once: text from the first pass must not remain in front of what the
    // second pass reads.
    EXPECT_EQ(broken.text, text + "tail ");
    EXPECT_TRUE(broken.printed.ends_with(": undefined entity\n")) << broken.printed;
}

TEST(DocJson, StringsOfValues) {
    // Each string value is followed by one space; keys, numbers and literals give nothing. 1e400
    // is beyond the range of a double and the integer of 30 digits beyond 64 bits, yet both pass.
    // 01 is refused for its leading zero, and a second value after the first makes the document
    // malformed.
    const struct {
        const char* json;
        const char* text;  // nullptr: malformed, empty results
    } cases[] = {
        {"{\"name\": \"v\", \"n\": 1, \"list\": [\"x\", true, null]}", "v x "},
        {"\"s\"", "s "},
        {"[1, 2.5, -3e7]", ""},
        {"{\"a\": {\"b\": [\"\\u673a\\u5bc6\", \"q\\\"\"]}}", "机密 q\" "},
        {"{\"a\": [1e400, {\"b\": \"deep\"}], \"big\": 123456789012345678901234567890, \"c\": "
         "\"end\"}",
         "deep end "},
        {"[1e400, 01]", nullptr},
        {"{\"a\": 1,}", nullptr},
        {"{\"a\": 1} {}", nullptr},
        {"", nullptr},
        {"[\"unterminated", nullptr},
    };
    const DocJson json;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Plain r = RunPlain(json, c.json);
        // Null and the empty string are different expectations: [1, 2.5, -3e7] is valid without
        // strings and has an elapsed time, while a malformed document has none.
        if (c.text) {
            EXPECT_EQ(r.text, c.text);
            EXPECT_FALSE(r.elapsed.empty());
            EXPECT_EQ(r.printed, "提取文本: 正在解析json(file)文档...\n");
        } else {
            EXPECT_EQ(r.text, "");
            EXPECT_EQ(r.elapsed, "");
            EXPECT_TRUE(r.printed.find("Error decoding json file: ") != std::string::npos)
                << r.printed;
        }
    }
}

TEST(DocJson, LargeDocumentReadWhole) {
    // Past the size from which the parser's buffers are set up ahead of the parse.
    std::string json = "[", text;
    for (int i = 0; json.size() < (3u << 20); ++i) {
        const std::string n = std::to_string(i);
        // Number 7 gives v7机 and e7, each with a space behind it; the key, the number and the
        // empty object give nothing. The comma after each object is valid only because a last
        // string closes the array.
        json += "{\"k" + n + "\": \"v" + n + "\\u673a\", \"n\": " + n + ", \"a\": [\"e" + n +
                "\", {}]},";
        text += "v" + n + "机 e" + n + " ";
    }
    json += "\"end\"]";
    text += "end ";
    const Plain r = RunPlain(DocJson(), json);
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.printed, "提取文本: 正在解析json(file)文档...\n");
    const Result<std::string> buffer = JsonText(json);
    ASSERT_TRUE(buffer.has_value());
    EXPECT_EQ(*buffer, text);
}

// UTF-8 text (the type without a charset) comes back as it is, but for a sequence that
// is no UTF-8, which reads as U+FFFD.
TEST(DocText, PlainFormsReturnUtf8Text) {
    // The explicit lengths carry the embedded NUL along. 9 bytes end after 机; the expected text
    // has 11 because the single byte FF becomes the three bytes of U+FFFD. CR LF stays as it is
    // here, while HTML and XML turn it into LF.
    const std::string bytes = std::string("a\0b\xFF\r\n机密", 9);
    const Plain r = RunPlain(DocText(), bytes);
    EXPECT_EQ(r.text, std::string("a\0b\xEF\xBF\xBD\r\n机密", 11));
    const Plain empty = RunPlain(DocText(), "");
    EXPECT_EQ(empty.text, "");
    EXPECT_FALSE(empty.elapsed.empty());
}

TEST(DocumentExtractors, FileFailuresGiveEmptyResults) {
    ScratchDir dir;
    const std::string missing = dir.path() + "/missing";
    const struct {
        const char* mime;
        const char* message;
    } cases[] = {
        {"text/plain; charset=utf-8", "Error reading text file: open "},
        {"text/html; charset=utf-8", "Error opening html file: open "},
        {"text/xml; charset=utf-8", "Error opening xml file: open "},
        {"application/json", "Error reading json file: open "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime);
        SetDebug(true);
        std::optional<ConsoleCapture> console(std::in_place);
        const TextResult r = TextExtractorFactory(c.mime).GetTextFromFile(missing, 0, c.mime, 1);
        const CallbackResult cb = TextExtractorFactory(c.mime).GetTextFromFileWithCallback(
            missing, 0, c.mime, 1, {}, nullptr);
        const std::string printed = testing::StopCapture(console);
        SetDebug(false);
        // Empty elapsed times tell this failure from an empty document.
        EXPECT_TRUE(r.text.empty() && r.elapsed.empty());
        EXPECT_TRUE(cb.status == 0 && cb.text.empty() && cb.elapsed.empty());
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_NE(printed.find("Error opening text file: open "), std::string::npos) << printed;
    }
}

// The chunk sizes the callback forms hand to the handler.
std::vector<size_t> ChunkSizes(const TextExtractor& x, const std::string& content, bool fromFile,
                               CallbackResult* result = nullptr, std::string* joined = nullptr) {
    std::vector<size_t> sizes;
    // Everything but the text must arrive as the caller passed it: 42 is not the length of the
    // content, and the context pointer is handed through untouched.
    OnTextDetectHandler handler = [&](std::string_view name, int64_t size, std::string_view mime,
                                      std::string_view text, int64_t len, void* ctx) {
        EXPECT_EQ(static_cast<size_t>(len), text.size());
        EXPECT_EQ(size, 42);
        EXPECT_EQ(mime, "the mime");
        EXPECT_EQ(*static_cast<int*>(ctx), 5);
        EXPECT_FALSE(name.empty());
        sizes.push_back(text.size());
        if (joined) joined->append(text);
        // The status counts the calls, so the check on the last status also holds for empty
        // content, where no call leaves it at 0. The error does not stop the walk: later chunks
        // are still expected.
        return HandlerResult{static_cast<int>(sizes.size()), Error("ignored")};
    };
    int ctx = 5;
    ScratchDir dir;
    CallbackResult r = fromFile ? x.GetTextFromFileWithCallback(dir.File("t", content), 42,
                                                                "the mime", 1, handler, &ctx)
                                : x.GetTextFromBufferWithCallback("name", content, 42, "the mime",
                                                                  1, handler, &ctx);
    // With a handler the content goes to it alone; the result carries no text.
    EXPECT_TRUE(r.text.empty());
    EXPECT_FALSE(r.elapsed.empty());
    EXPECT_EQ(r.status, static_cast<int>(sizes.size()));  // the last call's status
    if (result) *result = r;
    return sizes;
}

TEST(DocText, CallbackChunks) {
    constexpr size_t MiB = 1048576;
    std::string shortLines;
    while (shortLines.size() < 3 * MiB) shortLines += "short line of text 机密\n";
    // A line is 26 bytes, so 3145728 bytes hold 120989 lines and 14 bytes more; the cut falls
    // after "short line of " and splits no UTF-8 sequence.
    shortLines.resize(3 * MiB);  // the last line is cut: no final LF
    const std::string noLineEnd(3 * MiB, 'x');
    std::string crOnly(2 * MiB, 'y');
    // The last byte of the first MiB. A read that ends on CR closes the chunk there, while content
    // with no line end at all grows into one chunk of 3 MiB.
    crOnly[MiB - 1] = '\r';

    const struct {
        const char* what;
        std::string content;
        std::vector<size_t> sizes;
    } cases[] = {
        {"10 bytes, no final LF", "abc\ndef\nxy", {10}},
        {"11 bytes with final LF", "abc\ndef\nxy\n", {11}},
        {"empty", "", {}},
        {"3 MiB without LF", noLineEnd, {3 * MiB}},
        {"read ends on CR", crOnly, {MiB, MiB}},
    };
    const DocText text;
    for (const auto& c : cases) {
        for (bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fromFile ? " (file)" : " (buffer)"));
            EXPECT_EQ(ChunkSizes(text, c.content, fromFile), c.sizes);
        }
    }
    for (bool fromFile : {true, false}) {
        std::string joined;
        const std::vector<size_t> sizes = ChunkSizes(text, shortLines, fromFile, nullptr, &joined);
        EXPECT_GE(sizes.size(), 3u);
        EXPECT_LE(sizes.size(), 4u);
        EXPECT_EQ(joined, shortLines);
        size_t at = 0;
        // Each chunk but the last holds at least 1 MiB and ends on a line feed; at is the offset
        // just past it. The last one is exempt, because the content ends inside a line. Comparing
        // i + 1 avoids the wraparound of size() - 1 for an empty list.
        for (size_t i = 0; i + 1 < sizes.size(); ++i) {
            at += sizes[i];
            EXPECT_GE(sizes[i], MiB);
            EXPECT_EQ(shortLines[at - 1], '\n');
        }
    }
}

TEST(DocumentExtractors, CallbackFormsHandOverRawContent) {
    // The content arrives unparsed: tags stay in the HTML, and the mismatched tag in the XML
    // sample raises no message.
    const struct {
        const char* mime;
        const char* label;
        const char* content;
    } cases[] = {
        {"text/html; charset=utf-8", "html", "<b>plan</b>"},
        {"text/xml; charset=utf-8", "xml", "<a>x</b>"},
        {"application/json", "json", "{\"a\": 1}"},
        {"text/plain; charset=utf-8", "text", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime);
        std::string got;
        OnTextDetectHandler handler = [&got](std::string_view, int64_t, std::string_view,
                                             std::string_view text, int64_t, void*) {
            got.append(text);
            return HandlerResult{};
        };
        SetDebug(true);
        std::optional<ConsoleCapture> console(std::in_place);
        const CallbackResult r = TextExtractorFactory(c.mime).GetTextFromBufferWithCallback(
            "n", c.content, 1, c.mime, 1, handler, nullptr);
        const std::string printed = testing::StopCapture(console);
        SetDebug(false);
        EXPECT_EQ(got, c.content);
        EXPECT_EQ(printed, std::string("提取文本: 正在解析") + c.label + "(buffer)文档...\n");
        EXPECT_EQ(r.status, 0);
        // Without a handler: nothing is called, status 0.
        const CallbackResult none = TextExtractorFactory(c.mime).GetTextFromBufferWithCallback(
            "n", c.content, 1, c.mime, 1, {}, nullptr);
        EXPECT_EQ(none.status, 0);
        EXPECT_FALSE(none.elapsed.empty());
    }
}

}  // namespace
}  // namespace dlp::doctotext
