/*
 * Character references in XML and backslash escapes in JSON must decode to the same UTF-8 whether
 * the text is given whole or read from a source that delivers a single byte per call.
 */
#include "doctotext/charset/EscapeDecoder.hpp"

#include <gtest/gtest.h>

#include "common/ByteSource.hpp"
#include "support/SourceRead.hpp"

namespace dlp::doctotext {
namespace {

// Hands out its bytes one at a time, so that every escape is cut somewhere.
class ByteByByte final : public ByteSource {
  public:
    explicit ByteByByte(std::string_view bytes) : bytes_(bytes) {}
    // Gives one byte per call however large n is; an exhausted input or an n of 0 answers 0, the
    // end of the stream.
    Result<size_t> Read(char* dst, size_t n) override {
        if (bytes_.empty() || n == 0) return size_t{0};
        *dst = bytes_.front();
        bytes_.remove_prefix(1);
        return size_t{1};
    }

  private:
    std::string_view bytes_;
};

TEST(EscapeDecoder, ReferencesAndEscapes) {
    const struct {
        EscapeSyntax syntax;
        std::string in, out;
    } cases[] = {
        {EscapeSyntax::Xml, "<a b=\"&#26426;&#x5BC6;&#X5bc6;\">&lt;&gt;&amp;&quot;&apos;</a>",
         "<a b=\"机密密\"><>&\"'</a>"},
        {EscapeSyntax::Xml, "&nbsp; &#; &#x; &#0; &#xD800; &#x110000; &#99999999999; & &#65",
         "&nbsp; &#; &#x; &#0; &#xD800; &#x110000; &#99999999999; & &#65"},
        {EscapeSyntax::Xml, "&#x1F600;&#128512;", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {EscapeSyntax::Json, R"({"\u673a\u5bc6": "a\"b\\c\/d\n\t"})",
         "{\"机密\": \"a\"b\\c/d\n\t\"}"},
        {EscapeSyntax::Json, R"("\ud83d\ude00 \ud83d x \ude00 \u0000 \x \u12")",
         "\"\xF0\x9F\x98\x80 \xEF\xBF\xBD x \xEF\xBF\xBD \xEF\xBF\xBD \\x \\u12\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DecodeEscapes(c.in, c.syntax), c.out);
        ByteByByte raw(c.in);
        EscapeDecodingSource decoded(raw, c.syntax);
        EXPECT_EQ(testing::ReadSource(decoded, 3).bytes, c.out);
    }
}

TEST(EscapeDecoder, SyntaxOfTheRoutedType) {
    EXPECT_EQ(EscapeSyntaxOf("text/xml; charset=gb2312"), EscapeSyntax::Xml);
    EXPECT_EQ(EscapeSyntaxOf("application/json"), EscapeSyntax::Json);
    EXPECT_EQ(EscapeSyntaxOf("text/html; charset=utf-8"), std::nullopt);
    // The type has to match in full: jsonx gets no syntax, though a charset parameter after the
    // type does no harm.
    EXPECT_EQ(EscapeSyntaxOf("application/jsonx"), std::nullopt);
}

}  // namespace
}  // namespace dlp::doctotext
