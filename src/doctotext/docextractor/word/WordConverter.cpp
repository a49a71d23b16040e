#include "doctotext/docextractor/word/WordConverter.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "common/ZipSignature.hpp"
#include "doctotext/docextractor/ooxml/NotADocument.hpp"
#include "doctotext/docextractor/ooxml/OfficePackage.hpp"
#include "doctotext/docextractor/ooxml/Relationships.hpp"
#include "doctotext/docextractor/rtf/RtfReader.hpp"
#include "doctotext/docextractor/word/DocxText.hpp"
#include "doctotext/docextractor/word/OdtText.hpp"

namespace dlp::doctotext::word {
namespace {

constexpr std::string_view kMainPart = "word/document.xml";
constexpr std::string_view kPackageRels = "_rels/.rels";
constexpr std::string_view kOdfContent = "content.xml";
constexpr std::string_view kOdfMimetype = "mimetype";
constexpr std::string_view kOdtType = "application/vnd.oasis.opendocument.text";
constexpr size_t kMimetypeRead = 128;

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

// The main part as the package's relationships name it ("officeDocument"), so that a
// decoy "word/document.xml" cannot stand in for it; the usual name without them.
std::string MainPart(ooxml::OfficePackage& package) {
    std::string main(kMainPart);
    (void)package.Walk([](std::string_view name) { return name == kPackageRels; },
                       [&](std::string_view, ByteSource& data) {
                           const auto rels = ooxml::Relationships::Read(data, "");
                           if (const auto* rel = rels.FirstOfType("officeDocument"))
                               main = rel->target;
                           return false;
                       });
    return main;
}

// The parts a reader sees beside the body, in the order they are read after it.
constexpr std::string_view kSideParts[] = {"header", "footer", "footnotes", "endnotes", "comments"};

// Appends the text of the main part's headers, footers, notes and comments, each kind
// in the order of the relationships.
Status AppendSideParts(ooxml::OfficePackage& package, const ooxml::Relationships& rels,
                       std::string& out) {
    std::vector<std::string> order;
    for (std::string_view type : kSideParts)
        for (const auto* rel : rels.AllOfType(type))
            if (std::find(order.begin(), order.end(), rel->target) == order.end())
                order.push_back(rel->target);
    if (order.empty()) return {};
    std::unordered_map<std::string, std::string> texts;
    Status parsedAll;
    const auto walked = package.Walk(
        [&](std::string_view name) {
            return !texts.contains(std::string(name)) &&
                   std::find(order.begin(), order.end(), name) != order.end();
        },
        [&](std::string_view name, ByteSource& data) {
            auto parsed = DocxText(data, texts[std::string(name)]);
            if (!parsed && parsedAll) parsedAll = std::move(parsed);
            return true;
        });
    for (const std::string& part : order)
        if (auto it = texts.find(part); it != texts.end()) out += it->second;
    return walked ? parsedAll : walked;
}

Converted ConvertPackage(std::string_view content, const ExtractContext& ctx) {
    Converted out;
    auto package = ooxml::OfficePackage::OverBuffer(content, ctx);
    if (!package) {
        out.error = package.error();
        return out;
    }
    const std::string mainPart = MainPart(*package);
    const std::string mainRels = ooxml::RelationshipsPartOf(mainPart);
    // The walk goes to the end, whatever it has read, to see every member's name:
    // writers put "[Content_Types].xml" first or last.
    bool odt = false;
    bool contentTypes = false;
    bool mainRead = false;
    std::optional<ooxml::Relationships> rels;
    auto walked = package->Walk(
        [&](std::string_view name) {
            if (name == ooxml::kContentTypesPart) contentTypes = true;
            if (name == mainRels && !rels) return true;
            if (mainRead) return false;
            return name == kOdfMimetype || name == mainPart || (odt && name == kOdfContent);
        },
        [&](std::string_view name, ByteSource& data) {
            if (name == mainRels && !rels) {
                rels = ooxml::Relationships::Read(data, mainPart);
                return true;
            }
            if (name == kOdfMimetype) {
                odt = IsOdtMimetype(data);
                return true;
            }
            if (odt && name == kOdfContent) {
                mainRead = true;
                if (auto read = OdtText(data, out.text); !read) out.error = std::move(read.error());
                return true;
            }
            if (odt) return true;  // an OpenDocument text's "word/document.xml" is no main part
            mainRead = true;
            if (auto read = DocxText(data, out.text); !read) out.error = std::move(read.error());
            return true;
        });
    if (!walked && !out.error) out.error = walked.error();
    if (walked && !(mainRead && (odt || contentTypes))) {
        out.text.clear();
        out.error.reset();
        out.noDocument = true;
        return out;
    }
    out.package = !odt;
    if (!odt && rels) {
        auto side = AppendSideParts(*package, *rels, out.text);
        if (!side && !out.error) out.error = std::move(side.error());
    }
    return out;
}

}  // namespace

Converted ConvertToText(std::string_view content, const ExtractContext& ctx) {
    if (rtf::LooksLikeRtf(content)) {
        auto text = rtf::RtfToText(content);
        if (!text) return {{}, text.error()};
        return {std::move(*text), std::nullopt};
    }
    if (LooksLikeZip(content)) return ConvertPackage(content, ctx);
    return {std::string(content), std::nullopt};
}

}  // namespace dlp::doctotext::word
