#include "doctotext/docextractor/xml/XmlTextScan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::xml {
namespace {

// Small enough for short test documents to reach: three nested elements pass and a fourth is
// refused.
constexpr size_t kDepth = 3;

// Text may come in several calls, so they are joined in order.
struct Strict final : XmlHandler {
    std::string text;
    void OnText(std::string_view t) override { text.append(t); }
};

// Reads of at most step bytes.
class Pieces final : public ByteSource {
  public:
    Pieces(std::string_view bytes, size_t step) : rest_(bytes), step_(step) {}
    Result<size_t> Read(char* dst, size_t n) override {
        // Once rest_ is empty this gives 0, which marks the end of the source.
        const size_t k = std::min({n, rest_.size(), step_});
        std::copy_n(rest_.data(), k, dst);
        rest_.remove_prefix(k);
        return k;
    }

  private:
    std::string_view rest_;
    size_t step_;
};

// The scan reads a document whole, or leaves it to the strict parser, and reads it the
// same in small pieces.
void ExpectScan(std::string_view doc, bool read) {
    SCOPED_TRACE(::testing::PrintToString(std::string(doc)));
    std::string text;
    ASSERT_EQ(ScanXmlText(doc, text, kDepth), read);
    for (size_t step : {1, 2, 7}) {
        Pieces source(doc, step);
        std::string pieces;
        EXPECT_EQ(ScanXmlText(source, pieces, kDepth), read) << step;
        if (read) {
            EXPECT_EQ(pieces, text) << step;
        }
    }
    if (!read) return;
    Strict strict;
    EXPECT_TRUE(ParseXml(doc, strict, Encoding::Utf8Only, kDepth));
    EXPECT_EQ(text, strict.text);
}

TEST(XmlTextScan, ReadsThePlainSubsetAsTheStrictParserDoes) {
    const char* docs[] = {
        "<a>x<b> y </b></a>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<!-- c -->\n<?pi "
        "body?>\n<r a=\"1\" b='&lt;&#x41;'>t\r\nx &amp;&#65;&#x4E2D;<![CDATA[<raw>]]\r\n]]>"
        "机<e/></r>\n<!--end-->",
        "<?xml version='1.0'?><a>l1\rl2\r</a>",
        "<a>]]</a>",
        "<a>]] > ]]]</a>",
        "<a b = \"x>y\" c='\"' d=\"\t\r\n\"/>",
        "<a>&#13;&#x9;&#1114111;&#x10FFFF;&#65533;</a>",
        "<a>\xF0\x9F\x98\x80 \xC2\x80 \xEF\xBF\xBD</a>",
        "<a:b xmlns:a=\"u\"><c.d-e_f>t</c.d-e_f ></a:b>",
        "<a><!----><?p?><!-- - --></a>",
        "<a><b><c/></b></a>",  // at the depth bound
    };
    for (const char* doc : docs) ExpectScan(doc, true);
}

TEST(XmlTextScan, ReadsLibreOfficeFlatDocumentsWhole) {
    for (const char* name : {"doctotext/sample.fodt", "doctotext/formats.fods", "office/deck.fodp",
                             "office/slides.fodp"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(DLP_FIXTURES_DIR) + "/" + name, std::ios::binary);
        const std::string doc{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(doc.empty());
        std::string text;
        ASSERT_TRUE(ScanXmlText(doc, text, kMaxXmlDepth));
        Strict strict;
        EXPECT_TRUE(ParseXml(doc, strict, Encoding::Utf8Only, kMaxXmlDepth));
        EXPECT_EQ(text, strict.text);
    }
}

TEST(XmlTextScan, LeavesEverythingElseToTheStrictParser) {
    // The document with a zero byte is built with its length, 3 + 1 + 4 = 8, because a plain
    // literal would end at the zero.
    const std::string docs[] = {
        // Well formed, but outside the subset.
        "<!DOCTYPE a><a/>", "\xEF\xBB\xBF<a/>", "<\xC3\xA9/>", "<a \xC3\xA9=\"1\"/>",
        "<?xml version=\"1.1\"?><a/>",
        // Errors, each of which the strict parser reports.
        "<a>&nbsp;</a>", "<a>x</b>", "<a>]]></a>", std::string("<a>\0</a>", 8), "<a>\x01</a>",
        "<a>\xC0\x80</a>", "<a>\xED\xA0\x80</a>", "<a>\xEF\xBF\xBE</a>", "<a>\xF4\x90\x80\x80</a>",
        "<a>\xE6\x9C</a>", "<a>&#0;</a>", "<a>&#xD800;</a>", "<a>&#x110000;</a>", "<a>&#X41;</a>",
        "<a>& b</a>", "<a b=\"1\" b=\"2\"/>", "<a b=\"<\"/>", "<a b=\"1\"c=\"2\"/>", "<a b/>",
        "<a/><b/>", "text<a/>", "<a/>text", "", "  \n", "<a>", "<a></a", "<!-- a -- b --><a/>",
        "<a><!-- a ---></a>", "<?xml version=\"1.0\" encoding=\"GBK\"?><a/>",
        " <?xml version=\"1.0\"?><a/>", "<a><?xml version=\"1.0\"?></a>", "<a><?p?x?></a>",
        "<?XML version=\"1.0\"?><a/>", "<![CDATA[x]]><a/>", "<a><![CDATA[x]]</a>",
        "<a><b><c><d/></c></b></a>",  // past the depth bound
    };
    for (const std::string& doc : docs) ExpectScan(doc, false);
}

TEST(XmlTextScan, TokensLongerThanItCarriesAreLeft) {
    // A comment of 2 MiB is read whole from memory, but not held across reads.
    const std::string doc = "<a><!--" + std::string(2u << 20, 'c') + "-->t</a>";
    std::string text;
    EXPECT_TRUE(ScanXmlText(doc, text, kDepth));
    EXPECT_EQ(text, "t");
    // In reads of 64 KiB the 2 MiB comment spans about 32 of them, so it would have to be carried
    // from one to the next.
    Pieces source(doc, 64 * 1024);
    EXPECT_FALSE(ScanXmlText(source, text, kDepth));
}

}  // namespace
}  // namespace dlp::doctotext::xml
