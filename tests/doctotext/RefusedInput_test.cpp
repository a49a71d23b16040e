// Input a reader refuses is no way past the keyword check: the check searches the
// bytes of a JSON or XML document that could not be parsed, and the text of a gzip
// stream decompressed before the stream broke. It also searches all of an XML
// document beside its text, its escapes decoded; a JSON document it reads only as its
// bytes, escapes decoded, which hold every string, member name and number. The plain extraction
// keeps giving only what the readers produce (nothing for a broken gzip stream).
#include <gtest/gtest.h>

#include "doctotext/DocToText.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::CaptureDebug;
using testing::Gzip;
using testing::MakeArchive;
using testing::Writer;

constexpr const char* kKeyword = "机密-7391";

std::string Pieces(const std::string& path) {
    std::string all;
    ExtractTextFromFileInPieces(path, 0, [&](std::string_view piece, std::string_view) {
        all.append(piece);
        return true;
    });
    return all;
}

TEST(RefusedInput, KeywordCheckSearchesWhatItCan) {
    const std::string deepJson =
        "[" + std::string(300000, '[') + "\"" + kKeyword + "\"" + std::string(300000, ']') + "]";
    const std::string entityXml =
        std::string("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"x\">]><d>") + kKeyword +
        " &e;</d>";
    std::string gz = Gzip(std::string("log line ") + kKeyword + "\n" + std::string(100000, 'z'));
    gz.resize(gz.size() - 40);  // cut short: the trailer and the last deflate blocks are gone
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"JSON nested past the reader's depth", deepJson},
        {"XML declaring an entity", entityXml},
        {"gzip cut short after the member's text", gz},
        {"a refused JSON member of a ZIP", MakeArchive(Writer::Zip, {{"a.json", deepJson}})},
        {"a refused XML member of a tar",
         MakeArchive(Writer::Ustar, {{"a.xml", entityXml}, {"b.txt", "other\n"}})},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("f", c.content);
        std::string pieces;
        const std::string printed = CaptureDebug([&] { pieces = Pieces(path); });
        EXPECT_NE(pieces.find(kKeyword), std::string::npos);
        const TextResult plain = ExtractTextFromFile(path, 0);
        EXPECT_EQ(plain.text.find(kKeyword), std::string::npos) << plain.text;
        // JSON needs no reader in the check: its bytes are all there is to search.
        if (c.content != gz && std::string_view(c.what).find("JSON") == std::string_view::npos) {
            EXPECT_NE(
                printed.find("Reader refused the content; its bytes are searched as they are:"),
                std::string::npos)
                << printed;
        }
    }
}

TEST(RefusedInput, MarkupIsSearchedBesideItsText) {
    // What a reader of the file sees beside the text: comments, processing
    // instructions, attribute values, member names and numbers, escapes decoded.
    const std::string kXml = "<?xml version=\"1.0\"?>";
    const struct {
        const char* what;
        std::string content;
        const char* keyword;
    } cases[] = {
        {"XML comment", kXml + "<d>text<!-- 机密-7391 --></d>", kKeyword},
        {"XML processing instruction", kXml + "<?note 机密-7391?><d/>", kKeyword},
        {"XML attribute of references", kXml + "<d a=\"&#26426;&#x5BC6;-7391\"/>", kKeyword},
        {"XML in a ZIP", MakeArchive(Writer::Zip, {{"a.xml", kXml + "<d a='机密-7391'/>"}}),
         kKeyword},
        {"JSON member name", R"({"\u673a\u5bc6-7391": 1})", kKeyword},
        {"JSON number", R"({"a": [1, 20261218]})", "20261218"},
        {"refused XML with references",
         kXml + "<!DOCTYPE d [<!ENTITY e \"x\">]><d>&#x673A;&#x5BC6;-7391 &e;</d>", kKeyword},
        {"refused JSON with escapes",
         "[" + std::string(300000, '[') + "\"\\u673a\\u5bc6-7391\"" + std::string(300000, ']') +
             "]",
         kKeyword},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("f", c.content);
        std::string pieces;
        CaptureDebug([&] { pieces = Pieces(path); });
        EXPECT_NE(pieces.find(c.keyword), std::string::npos) << pieces.substr(0, 200);
        // The extracted text stays the reader's.
        EXPECT_EQ(ExtractTextFromFile(path, 0).text.find(c.keyword), std::string::npos);
    }
    // A well-formed document: an XML document's text, then its bytes with the escapes
    // decoded; a JSON document's bytes alone, with the escapes decoded.
    const std::string xml = dir.File("f.xml", kXml + "<d k=\"v\">value &#x673a;密</d>");
    EXPECT_EQ(Pieces(xml), "value 机密" + kXml + "<d k=\"v\">value 机密</d>");
    const std::string json = dir.File("f.json", R"({"key": "value \u673a密"})");
    EXPECT_EQ(Pieces(json), R"({"key": "value 机密"})");
}

}  // namespace
}  // namespace dlp::doctotext
