/*
 * Feeds small RTF documents to RtfToText and compares the UTF-8 that comes back. Most of the cases
 * are rows of tables that ExpectTexts runs, grouped by what decides the text: groups and control
 * words, Unicode characters with their fallback, code pages and fonts, skipped destinations, and
 * damaged input. Damage gives the text read so far, while two things are errors: a missing
 * signature and groups nested too deep. The last test reads a real document.
 */
#include "doctotext/docextractor/rtf/RtfReader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "support/Fixture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext::rtf {
namespace {

using namespace std::string_literals;

// U+FFFD in UTF-8. It stands in the expected texts for bytes that the code page cannot decode and
// for surrogates without a partner.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One row of a table: the document's source, the text it must give, and a description that names
// the row when it fails.
struct TextCase {
    const char* what;
    std::string rtf;
    std::string text;
};

// Runs every row through RtfToText. A row that gives an error ends this function, because ASSERT
// returns from it, so the rows after it are not run; a row with the wrong text is reported and the
// loop goes on.
void ExpectTexts(std::span<const TextCase> cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<std::string> text = RtfToText(c.rtf);
        ASSERT_TRUE(text.has_value()) << text.error().message;
        EXPECT_EQ(*text, c.text);
    }
}

std::string Repeat(std::string_view s, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out.append(s);
    return out;
}

// The row with a NUL needs the s suffix: it builds the string with its full length, while a plain
// literal would be cut at the NUL.
const TextCase kStructureCases[] = {
    {"paragraph and line breaks", R"({\rtf1\ansi Hello\par World\line end})", "Hello\nWorld\nend"},
    {"tabs, cells, rows, sections", R"({\rtf1 a\tab b\cell c\row d\sect e})", "a\tb\tc\nd\ne"},
    {"CR and LF in the source are no text", "{\\rtf1 one\r\ntwo\nthree\r}", "onetwothree"},
    {"a backslash before a line break is a paragraph", "{\\rtf1 a\\\nb}", "a\nb"},
    {"a literal tab", "{\\rtf1 a\tb}", "a\tb"},
    {"NUL and other controls are no text", "{\\rtf1 a\0b\x01}"s, "ab"},
    {"one space ends a control word, the next is text", R"({\rtf1\b bold\b0  plain})",
     "bold plain"},
    {"a number ends a control word", R"({\rtf1\fs24x\cf-1y\b-z})", "xy-z"},
    {"unknown control words are dropped", R"({\rtf1\foo12 a\bar b})", "ab"},
    {"escaped braces and backslash", R"({\rtf1 \{a\}\\b})", "{a}\\b"},
    {"non-breaking space and hyphen, optional hyphen",
     R"({\rtf1 non\~breaking\_hyphen soft\-hyphen})", "non\u00A0breaking\u2011hyphen softhyphen"},
    {"typographic characters",
     R"({\rtf1\ldblquote a\rdblquote\emdash b\endash c\bullet\lquote d\rquote})",
     "\u201Ca\u201D\u2014b\u2013c\u2022\u2018d\u2019"},
    {"groups are transparent to text", R"({\rtf1 a{b{c}d}e})", "abcde"},
    {"header, footer and footnote text is kept",
     R"({\rtf1{\header H }{\footer F }a{\super\chftn}{\footnote N}b})", "H F aNb"},
    {"field result kept, instruction dropped",
     R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}} {\field{\fldinst PAGE}{\fldrslt 3}}})",
     "link 3"},
    {"many groups in a row", "{\\rtf1" + Repeat("{x}", 100000) + "}", std::string(100000, 'x')},
};

TEST(RtfReader, GroupsControlWordsAndSymbols) {
    ExpectTexts(kStructureCases);
}

const TextCase kUnicodeCases[] = {
    {"one fallback character by default", R"({\rtf1\u26426?\u23494?})", "机密"},
    {"\\uc0: no fallback", R"({\rtf1\uc0\u26426 x})", "机x"},
    {"\\uc2: two \\'hh fallback bytes", R"({\rtf1\uc2\u26426\'bb\'fax})", "机x"},
    {"a control word is one fallback character", R"({\rtf1\uc2\u26426\cf1 ?x})", "机x"},
    {"\\bin is one fallback character", R"({\rtf1\u26426\bin2 ??x})", "机x"},
    {"a group brace ends the fallback", R"({\rtf1\uc3\u26426{x}y})", "机xy"},
    {"\\uc is restored when its group closes", R"({\rtf1{\uc2\u8364 ab}\u8364 ab})", "€€b"},
    {"negative values add 65536", R"({\rtf1\u-26503?})", "项"},
    {"values above 32767 as written", R"({\rtf1\u39033?})", "项"},
    {"surrogate pair", R"({\rtf1\u-10179?\u-8704?})", "\U0001F600"},
    {"surrogate pair split over groups", R"({\rtf1{\u-10179?}{\u-8704?}})", "\U0001F600"},
    {"high surrogate before text", R"({\rtf1\u-10179?x})", std::string(kReplacement) + "x"},
    {"high surrogate at the end", R"({\rtf1 a\u-10179?})", "a" + std::string(kReplacement)},
    {"lone low surrogate", R"({\rtf1\u-8704?x})", std::string(kReplacement) + "x"},
    {"two high surrogates, then a low one", R"({\rtf1\u55357?\u55357?\u56832?})",
     std::string(kReplacement) + "\U0001F600"},
    {"outside 16 bits", R"({\rtf1\u70000?\u-40000?})", Repeat(kReplacement, 2)},
};

TEST(RtfReader, UnicodeCharactersAndTheirFallback) {
    ExpectTexts(kUnicodeCases);
}

// The font's charset or \cpg goes before \ansicpg, which goes before the default 1252. The two
// bytes of a character may be split by a formatting word or a brace, so a lead byte waits for its
// trail; \par or the end of the document turns it into U+FFFD. In the row with invalid UTF-8, each
// of the eight bytes gives its own U+FFFD.
const TextCase kCodePageCases[] = {
    {"1252 by default",
     R"({\rtf1\ansi caf\'e9 \'93q\'94 caf)"
     "\xe9}",
     "café “q” café"},
    {"a byte 1252 does not define", R"({\rtf1\ansi a\'81b})",
     "a" + std::string(kReplacement) + "b"},
    {"hex digits in either case", R"({\rtf1 \'E9\'e9})", "éé"},
    {"\\ansicpg936", R"({\rtf1\ansi\ansicpg936 \'bb\'fa\'c3\'dc})", "机密"},
    {"raw 8-bit bytes in 936", "{\\rtf1\\ansicpg936 \xbb\xfa}", "机"},
    {"a \\fcharset134 font",
     R"({\rtf1\ansi{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset134 SimSun;}}\f1\'bb\'fa\f0\'e9})",
     "机é"},
    {"the \\deff font",
     R"({\rtf1\deff1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset134 SimSun;}}\'bb\'fa})", "机"},
    {"\\plain returns to the \\deff font",
     R"({\rtf1\deff0{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset134 S;}}\f1\'bb\'fa\plain\'e9})",
     "机é"},
    {"the font is restored when its group closes",
     R"({\rtf1{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset134 S;}}\f0{\f1\'bb\'fa}\'e9})", "机é"},
    {"a font table without entry groups",
     R"({\rtf1{\fonttbl\f0\fcharset0 A;\f1\fcharset128 M;}\f1\'83\'65})", "テ"},
    {"\\cpg before \\fcharset", R"({\rtf1{\fonttbl{\f0\fcharset0\cpg936 A;}}\f0\'bb\'fa})", "机"},
    {"the font's charset before \\ansicpg",
     R"({\rtf1\ansicpg936{\fonttbl{\f0\fcharset0 A;}}\f0\'e9})", "é"},
    {"a charset without code page leaves \\ansicpg",
     R"({\rtf1\ansicpg936{\fonttbl{\f0\fcharset2 Symbol;}}\f0\'bb\'fa})", "机"},
    {"an unknown \\ansicpg is ignored", R"({\rtf1\ansicpg99999 \'e9})", "é"},
    {"\\mac", R"({\rtf1\mac \'8e})", "é"},
    {"a double-byte character across a formatting word", R"({\rtf1\ansicpg936 \'bb\b\'fa})", "机"},
    {"a double-byte character across groups", R"({\rtf1\ansicpg936{\'bb}{\'fa}})", "机"},
    {"a trail byte written as a letter", R"({\rtf1\ansicpg932 \'83e})", "テ"},
    {"a bad byte, then the rest", R"({\rtf1\ansicpg936 \'ff\'bb\'fa})",
     std::string(kReplacement) + "机"},
    {"a bad byte after a character 1255 holds back", R"({\rtf1\ansicpg1255 \'e0\'ff\'e1})",
     "א" + std::string(kReplacement) + "ב"},
    {"\\ansicpg65001",
     R"({\rtf1\ansicpg65001 \'e6\'9c\'ba\'c3)"
     "\xa9}",
     "机é"},
    // Found by fuzzing: glibc's UTF-8 decoder passed a 5-byte form through.
    {"\\ansicpg65001 with invalid UTF-8",
     R"({\rtf1\ansicpg65001 a\'f8\'ae\'ae\'ae\'ae\'ed\'a0\'80b})",
     "a" + Repeat(kReplacement, 8) + "b"},
    {"a lead byte without its trail", R"({\rtf1\ansicpg936 \'bb\par x\'bb})",
     std::string(kReplacement) + "\nx" + std::string(kReplacement)},
    {"a run longer than the conversion buffer",
     "{\\rtf1\\ansicpg936 " + Repeat("\\'bb\\'fa", 5000) + "}", Repeat("机", 5000)},
};

TEST(RtfReader, BytesThroughTheCodePageInForce) {
    ExpectTexts(kCodePageCases);
}

TEST(RtfReader, FontCharsets) {
    struct CharsetCase {
        int charset;
        // RTF source, not decoded bytes: the raw literals keep \'hh as it stands in a document.
        const char* bytes;
        const char* text;
    };
    const CharsetCase cases[] = {
        {0, R"(\'e9)", "é"},        {77, R"(\'8e)", "é"},       {128, R"(\'82\'a0)", "あ"},
        {129, R"(\'b0\'a1)", "가"}, {130, R"(\'88\'61)", "가"}, {134, R"(\'bb\'fa)", "机"},
        {136, R"(\'a5\'40)", "世"}, {161, R"(\'e1)", "α"},      {162, R"(\'fd)", "ı"},
        {163, R"(\'c3)", "Ă"},      {177, R"(\'e0)", "א"},      {178, R"(\'c7)", "ا"},
        {186, R"(\'e0)", "ą"},      {204, R"(\'e0)", "а"},      {222, R"(\'a1)", "ก"},
        {238, R"(\'b9)", "ą"},      {254, R"(\'82)", "é"},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(c.charset);
        // The document's own code page is 1251, so a charset that was not applied shows up as a
        // wrong letter: for charset 0 the byte E9 would give the Cyrillic й and not é. The space
        // after \f7 ends that control word.
        const std::string rtf = "{\\rtf1\\ansicpg1251{\\fonttbl{\\f7\\fcharset" +
                                std::to_string(c.charset) + " X;}}\\f7 " + c.bytes + "}";
        EXPECT_EQ(RtfToText(rtf).value_or("error"), c.text);
    }
}

TEST(RtfReader, SkippedDestinations) {
    const char* const kDestinations[] = {
        "fonttbl",
        "colortbl",
        "stylesheet",
        "info",
        "pict",
        "object",
        "objdata",
        "themedata",
        "colorschememapping",
        "datastore",
        "latentstyles",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "generator",
        "xmlnstbl",
        "filetbl",
        "revtbl",
    };
    for (const char* d : kDestinations) {
        SCOPED_TRACE(d);
        // The skipped group holds one of each thing that could leak out: plain text, a nested
        // group, a hex byte, a paragraph and a Unicode character. The b and the line feed after it
        // show that reading resumes when the group closes.
        const std::string rtf =
            "{\\rtf1 a{\\" + std::string(d) + " secret{\\i more}\\'e9\\par\\u26426?}b\\par}";
        EXPECT_EQ(RtfToText(rtf).value_or("error"), "ab\n");
    }
    // The data of \bin is taken by count, so braces in it open or close nothing. In the picture
    // the four bytes after the space are }{}}, and the next brace closes the group. A count past
    // the end takes what is left.
    const TextCase cases[] = {
        {"an unknown \\* destination", R"({\rtf1 a{\*\unknown secret{x}\par}b})", "ab"},
        {"\\* after text in a group", R"({\rtf1 a{b\*\c d}e})", "abe"},
        {"\\bin data in a picture", R"({\rtf1 a{\pict\bin4 }{}}}b})", "ab"},
        {"\\bin data in text", R"({\rtf1 a\bin3 x{}b})", "ab"},
        {"\\bin past the end", R"({\rtf1 a\bin2147483647 xyz)", "a"},
        {"\\bin with a negative count", R"({\rtf1 a\bin-5 b})", "ab"},
    };
    ExpectTexts(cases);
}

const TextCase kDamagedCases[] = {
    {"no closing braces", R"({\rtf1 abc{\b def)", "abcdef"},
    {"ends after a backslash", "{\\rtf1 ab\\", "ab"},
    {"ends inside \\'hh", R"({\rtf1 ab\'e)", "ab"},
    {"\\' without hex digits", R"({\rtf1 a\'zb})", "azb"},
    {"ends inside the fallback", R"({\rtf1 a\u26426)", "a机"},
    {"ends inside a skipped group", R"({\rtf1 a{\*\x b)", "a"},
    {"nothing after the document's closing brace", R"({\rtf1 a}b}{c})", "a"},
    {"a lead byte at the end", R"({\rtf1\ansicpg936 a\'bb)", "a" + std::string(kReplacement)},
    {"an overlong control word and number",
     "{\\rtf1\\" + std::string(100000, 'a') + "123456789012345678901234567890 x}", "x"},
    {"a huge \\uc", R"({\rtf1\uc99999999999999\u26426 abc{d}})", "机d"},
};

TEST(RtfReader, DamagedDocumentsGiveTheTextReadSoFar) {
    ExpectTexts(kDamagedCases);
}

TEST(RtfReader, NestingLimit) {
    // The opening group counts as one level, so depth - 1 more braces reach the depth asked for.
    const auto nested = [](size_t depth, std::string_view inner) {
        return "{\\rtf1" + std::string(depth - 1, '{') + std::string(inner) +
               std::string(depth, '}');
    };
    EXPECT_EQ(RtfToText(nested(kMaxRtfGroupDepth, "x")).value_or("error"), "x");
    // Groups inside a skipped destination count as well.
    const std::string inSkipped = "{\\rtf1{\\*\\x" + std::string(kMaxRtfGroupDepth - 1, '{');
    for (const std::string& deep : {nested(kMaxRtfGroupDepth + 1, "x"), inSkipped}) {
        const Result<std::string> text = RtfToText(deep);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error().message,
                  "RTF groups nested deeper than " + std::to_string(kMaxRtfGroupDepth));
    }
    // Depth is counted, not the number of groups.
    const std::string wide = "{\\rtf1" + Repeat("{{{x}}}", 2000) + "}";
    EXPECT_EQ(RtfToText(wide).value_or("error"), std::string(2000, 'x'));
}

// The signature has to start at the first byte: a space or a byte order mark before it is enough
// to refuse the document, and so is a signature that is cut short. LooksLikeRtf and RtfToText have
// to agree on this.
TEST(RtfReader, NotRtf) {
    for (const std::string& bytes :
         {""s, "{\\rt"s, "hello"s, " {\\rtf1 x}"s, "\xEF\xBB\xBF{\\rtf1 x}"s, "{ \\rtf1 x}"s}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(LooksLikeRtf(bytes));
        const Result<std::string> text = RtfToText(bytes);
        ASSERT_FALSE(text.has_value());
        EXPECT_NE(text.error().message.find("not RTF"), std::string::npos);
    }
    // The version number is not part of the signature.
    EXPECT_TRUE(LooksLikeRtf("{\\rtf"));
    EXPECT_TRUE(LooksLikeRtf("{\\rtf1\\ansi x}"));
}

TEST(RtfReader, DocumentFromLibreOffice) {
    // Binary mode, so that the bytes reach the reader as they are stored.
    std::ifstream in(testing::Fixture("sample.rtf"), std::ios::binary);
    ASSERT_TRUE(in);
    const std::string rtf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Result<std::string> text = RtfToText(rtf);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, "机密项目计划\nconfidential plan line two\n");
}

}  // namespace
}  // namespace dlp::doctotext::rtf
