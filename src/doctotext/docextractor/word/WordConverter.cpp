#include "doctotext/docextractor/word/WordConverter.hpp"

#include "doctotext/docextractor/ooxml/NotADocument.hpp"
#include "doctotext/docextractor/ooxml/OfficePackage.hpp"
#include "doctotext/docextractor/rtf/RtfReader.hpp"
#include "doctotext/docextractor/word/DocxText.hpp"
#include "doctotext/docextractor/word/OdtText.hpp"

namespace dlp::doctotext::word {
namespace {

constexpr std::string_view kMainPart = "word/document.xml";
constexpr std::string_view kOdfContent = "content.xml";
constexpr std::string_view kOdfMimetype = "mimetype";
constexpr std::string_view kOdtType = "application/vnd.oasis.opendocument.text";
constexpr size_t kMimetypeRead = 128;

bool LooksLikeZip(std::string_view content) {
    return content.starts_with(std::string_view("PK\x03\x04", 4)) ||
           content.starts_with(std::string_view("PK\x05\x06", 4));
}

// An OpenDocument package names its kind in a "mimetype" member stored first.
bool IsOdtMimetype(ByteSource& data) {
    char head[kMimetypeRead];
    size_t have = 0;
    while (have < sizeof head) {
        auto n = data.Read(head + have, sizeof head - have);
        if (!n || *n == 0) break;
        have += *n;
    }
    const std::string_view type(head, have);
    // "application/vnd.oasis.opendocument.text", not "-template" or "-master".
    return type == kOdtType;
}

Converted ConvertPackage(std::string_view content) {
    Converted out;
    auto package = ooxml::OfficePackage::OverBuffer(content);
    if (!package) {
        out.error = package.error();
        return out;
    }
    // The walk goes to the end, whatever it has read, to see every member's name:
    // writers put "[Content_Types].xml" first or last.
    bool odt = false;
    bool contentTypes = false;
    bool mainPart = false;
    auto walked = package->Walk(
        [&](std::string_view name) {
            if (name == ooxml::kContentTypesPart) contentTypes = true;
            if (mainPart) return false;
            return name == kOdfMimetype || name == kMainPart || (odt && name == kOdfContent);
        },
        [&](std::string_view name, ByteSource& data) {
            if (name == kOdfMimetype) {
                odt = IsOdtMimetype(data);
                return true;
            }
            if (odt && name == kOdfContent) {
                mainPart = true;
                out.error = OdtText(data, out.text);
                return true;
            }
            if (odt) return true;  // an OpenDocument text's "word/document.xml" is no main part
            mainPart = true;
            out.error = DocxText(data, out.text);
            return true;
        });
    if (walked && !out.error) out.error = walked;
    if (!walked && !(mainPart && (odt || contentTypes))) {
        out.text.clear();
        out.error.reset();
        out.noDocument = true;
    }
    return out;
}

}  // namespace

Converted ConvertToText(std::string_view content) {
    if (rtf::LooksLikeRtf(content)) {
        auto text = rtf::RtfToText(content);
        if (!text) return {{}, text.error()};
        return {std::move(*text), std::nullopt};
    }
    if (LooksLikeZip(content)) return ConvertPackage(content);
    return {std::string(content), std::nullopt};
}

}  // namespace dlp::doctotext::word
