#include "doctotext/fileidentify/ZipPackage.hpp"

#include <cstdint>
#include <optional>

#include "common/ZipSignature.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"

namespace dlp::doctotext {
namespace {

constexpr size_t kLocalHeaderSize = 30;

struct OdfKind {
    std::string_view suffix;
    std::string_view extension;
};
constexpr OdfKind kOdfKinds[] = {
    {"text", ".odt"},
    {"spreadsheet", ".ods"},
    {"presentation", ".odp"},
    {"graphics", ".odg"},
    {"formula", ".odf"},
    {"chart", ".odc"},
    {"text-template", ".ott"},
    {"spreadsheet-template", ".ots"},
    {"presentation-template", ".otp"},
    {"graphics-template", ".otg"},
    {"text-master", ".odm"},
    {"database", ".odb"},
};

bool IsPrintableAscii(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

// The name of the local entry at pos, cut at the window's end.
std::string_view EntryName(std::string_view w, size_t pos) {
    if (w.size() - pos < kLocalHeaderSize) return {};
    const size_t len = sniff::U16(w, pos + 26);
    const size_t start = pos + kLocalHeaderSize;
    return w.substr(start, std::min(len, w.size() - start));
}

std::optional<SniffResult> FromMimetypeEntry(std::string_view w) {
    if (w.size() < kLocalHeaderSize || EntryName(w, 0) != "mimetype") return std::nullopt;
    if (sniff::U16(w, 8) != 0) return std::nullopt;  // must be stored, not compressed
    const size_t dataStart = kLocalHeaderSize + sniff::U16(w, 26) + sniff::U16(w, 28);
    const size_t dataLen = sniff::U32(w, 18);
    if (dataStart >= w.size() || dataLen > w.size() - dataStart) return std::nullopt;
    std::string_view type = w.substr(dataStart, dataLen);
    if (!IsPrintableAscii(type)) return std::nullopt;
    if (type == mime::kEpub) return SniffResult{std::string(type), ".epub"};
    if (type.starts_with(mime::kOpenDocumentPrefix)) {
        std::string_view kind = type.substr(mime::kOpenDocumentPrefix.size());
        for (const OdfKind& k : kOdfKinds)
            if (k.suffix == kind) return SniffResult{std::string(type), std::string(k.extension)};
    }
    return std::nullopt;  // any other text names nothing: the archive is what it is
}

struct OoxmlKind {
    std::string_view folder;
    std::string_view mainPart;
    std::string_view mimeType;
    std::string_view extension;
};
constexpr OoxmlKind kOoxmlKinds[] = {
    {"word/", "word/document.xml", mime::kWordX, ".docx"},
    {"xl/", "xl/workbook.xml", mime::kExcelX, ".xlsx"},
    {"ppt/", "ppt/presentation.xml", mime::kPptX, ".pptx"},
};

const OoxmlKind* KindOfFolder(std::string_view name) {
    for (const OoxmlKind& k : kOoxmlKinds)
        if (name.starts_with(k.folder)) return &k;
    return nullptr;
}

}  // namespace

SniffResult SniffZipPackage(std::string_view w) {
    if (auto named = FromMimetypeEntry(w)) return *named;
    // Every local header in the window, found by its signature: sizes are not always
    // in the header (data descriptors). A document is named by its main part, or by
    // "[Content_Types].xml" together with a part of the kind; the extractor checks
    // the whole package again and walks one that is no document as an archive.
    bool contentTypes = false;
    const OoxmlKind* firstKind = nullptr;
    for (size_t pos = w.find(kZipLocalHeaderSignature); pos != std::string_view::npos;
         pos = w.find(kZipLocalHeaderSignature, pos + 1)) {
        const std::string_view name = EntryName(w, pos);
        if (name == "[Content_Types].xml") contentTypes = true;
        const OoxmlKind* kind = KindOfFolder(name);
        if (!kind) continue;
        if (name == kind->mainPart)
            return {std::string(kind->mimeType), std::string(kind->extension)};
        if (!firstKind) firstKind = kind;
    }
    if (contentTypes && firstKind)
        return {std::string(firstKind->mimeType), std::string(firstKind->extension)};
    return {std::string(mime::kZip), ".zip"};
}

}  // namespace dlp::doctotext
