#include "doctotext/fileidentify/ContentSniffer.hpp"

#include <optional>

#include "common/ZipSignature.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/fileidentify/JsonPrefix.hpp"
#include "doctotext/fileidentify/MarkupSniff.hpp"
#include "doctotext/fileidentify/OleCompound.hpp"
#include "doctotext/fileidentify/TextCharset.hpp"
#include "doctotext/fileidentify/ZipPackage.hpp"

namespace dlp::doctotext {
namespace {

using sniff::HasAt;

SniffResult R(std::string_view type, std::string_view ext) {
    return {std::string(type), std::string(ext)};
}

// The magic field of a tar header lies at byte 257, behind the name, mode, owner, size and
// checksum fields.
constexpr size_t kTarMagicAt = 257;

// PNG chunks up to the first IDAT: an animation control chunk makes it APNG.
SniffResult SniffPng(std::string_view w) {
    // Chunks start after the 8-byte signature. Each has a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte CRC, hence the step of 12 + len: an IHDR with 13 data bytes at 8 puts
    // the next chunk at 33.
    for (size_t at = 8; at <= w.size() && w.size() - at >= 8;) {
        const uint32_t len = (static_cast<uint32_t>(static_cast<unsigned char>(w[at])) << 24) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(w[at + 1])) << 16) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(w[at + 2])) << 8) |
                             static_cast<uint32_t>(static_cast<unsigned char>(w[at + 3]));
        std::string_view type = w.substr(at + 4, 4);
        if (type == "acTL") return R(mime::kApng, ".png");
        if (type == "IDAT") break;
        // Added in 64 bits, so that a huge length cannot wrap around and send the walk backwards.
        // A chunk that runs past the window ends the walk, and the content counts as plain PNG.
        const uint64_t next = uint64_t{at} + 12 + len;
        if (next > w.size()) break;
        at = static_cast<size_t>(next);
    }
    return R(mime::kPng, ".png");
}

// "BM" alone is a common start of text; a bitmap also has zero reserved fields and
// a known info-header size.
bool IsBmp(std::string_view w) {
    // 18 bytes cover the 14-byte file header and the 4-byte info-header size behind it, so both
    // reads below stay inside the window.
    if (!HasAt(w, 0, "BM") || w.size() < 18) return false;
    if (sniff::U32(w, 6) != 0) return false;
    switch (sniff::U32(w, 14)) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return true;
        default:
            return false;
    }
}

// PDF readers look for the header anywhere in the first 1,024 bytes (mail gateways and
// some producers put bytes before it); past the start, it must open a line and carry a
// version, so that a text that merely mentions it stays text.
constexpr size_t kPdfHeaderWithin = 1024;

bool IsPdf(std::string_view w) {
    if (HasAt(w, 0, "%PDF-")) return true;
    // A header at 0 has already returned, so at is at least 1 here and w[at - 1] exists.
    for (size_t at = w.find("%PDF-"); at != std::string_view::npos && at <= kPdfHeaderWithin;
         at = w.find("%PDF-", at + 1)) {
        const bool lineStart = w[at - 1] == '\n' || w[at - 1] == '\r';
        // Eight bytes are needed from the percent sign on: %PDF-1.7 at a line start passes, a
        // header cut before its minor digit does not.
        if (lineStart && w.size() >= at + 8 && w[at + 5] >= '1' && w[at + 5] <= '2' &&
            w[at + 6] == '.' && w[at + 7] >= '0' && w[at + 7] <= '9')
            return true;
    }
    return false;
}

std::optional<SniffResult> SniffBinary(std::string_view w) {
    if (IsPdf(w)) return R(mime::kPdf, ".pdf");
    if (HasAt(w, 0, "\x89PNG\r\n\x1A\n")) return SniffPng(w);
    if (HasAt(w, 0, "GIF87a") || HasAt(w, 0, "GIF89a")) return R(mime::kGif, ".gif");
    if (HasAt(w, 0, "\xFF\xD8\xFF")) return R(mime::kJpeg, ".jpg");
    if (HasAt(w, 0, std::string_view("II*\0", 4)) || HasAt(w, 0, std::string_view("MM\0*", 4)))
        return R(mime::kTiff, ".tiff");
    if (IsBmp(w)) return R(mime::kBmp, ".bmp");
    if (HasAt(w, 0, "RIFF") && HasAt(w, 8, "WEBPVP")) return R(mime::kWebp, ".webp");
    if (HasAt(w, 0, std::string_view("\0\0\1\0", 4)) ||
        HasAt(w, 0, std::string_view("\0\0\2\0", 4)))
        return R(mime::kIcon, ".ico");
    if (LooksLikeZip(w)) return SniffZipPackage(w);
    if (HasAt(w, 0, "\x1F\x8B\x08")) return R(mime::kGzip, ".gz");
    if (HasAt(w, 0, "7z\xBC\xAF\x27\x1C")) return R(mime::k7z, ".7z");
    if (HasAt(w, 0, std::string_view("Rar!\x1A\x07\x00", 7)) ||
        HasAt(w, 0, std::string_view("Rar!\x1A\x07\x01\x00", 8)))
        return R(mime::kRarCompressed, ".rar");
    if (HasAt(w, kTarMagicAt, std::string_view("ustar\0", 6)) ||
        HasAt(w, kTarMagicAt, std::string_view("ustar  \0", 8)))
        return R(mime::kTar, ".tar");
    if (HasAt(w, 0, kOleMagic)) return SniffOleCompound(w);
    if (HasAt(w, 0, "BZh") && w.size() >= 10 && w[3] >= '1' && w[3] <= '9' && HasAt(w, 4, "1AY&SY"))
        return R(mime::kBzip2, ".bz2");
    if (HasAt(w, 0,
              std::string_view("\xFD"
                               "7zXZ\0",
                               6)))
        return R(mime::kXz, ".xz");
    if (HasAt(w, 0, "\x28\xB5\x2F\xFD")) return R(mime::kZstd, ".zst");
    if (HasAt(w, 0, "LZIP") && w.size() >= 5 && (w[4] == 0 || w[4] == 1))
        return R(mime::kLzip, ".lz");
    if (HasAt(w, 0, "\x04\x22\x4D\x18")) return R(mime::kLz4, ".lz4");
    if (HasAt(w, 0, "070701") || HasAt(w, 0, "070702") || HasAt(w, 0, "070707") ||
        HasAt(w, 0, "\xC7\x71") || HasAt(w, 0, "\x71\xC7"))
        return R(mime::kCpio, ".cpio");
    if (HasAt(w, 0, "{\\rtf")) return R(mime::kRtf, ".rtf");
    return std::nullopt;
}

std::string Charset(std::string_view w, bool truncated) {
    return IsUtf8Window(w, truncated) ? "utf-8" : LegacyCharset(w, truncated);
}

}  // namespace

SniffResult SniffContent(std::string_view content, bool truncated) {
    if (content.size() > kSniffWindow) {
        content = content.substr(0, kSniffWindow);
        truncated = true;
    }
    const std::string_view w = content;
    if (auto r = SniffBinary(w)) return *r;

    // UTF-16 text by its byte-order mark (it holds NUL bytes, so before the binary test).
    if (w.starts_with("\xFF\xFE") || w.starts_with("\xFE\xFF"))
        return R("text/plain; charset=" + LegacyCharset(w, truncated), ".txt");

    // The UTF-8 mark is dropped only for the markup tests, which look at the first characters; the
    // tests after them get the window as it came.
    const std::string_view body = w.starts_with(kUtf8Bom) ? w.substr(kUtf8Bom.size()) : w;
    if (LooksLikeXml(body)) {
        // A declared encoding other than UTF-8 names the content: the XML reader
        // refuses it anyway.
        std::string declared = XmlDeclaredEncoding(body);
        // A declaration of gb2312 gives charset=gb2312 whatever the bytes are; with utf-8 or no
        // declaration, the bytes decide.
        std::string cs =
            !declared.empty() && declared != "utf-8" ? declared : Charset(body, truncated);
        // XHTML is read as the page it is (its entities are HTML's).
        if (XmlRootIsHtml(body)) return R("text/html; charset=" + cs, ".html");
        return R("text/xml; charset=" + cs, ".xml");
    }
    if (LooksLikeHtml(body)) {
        // Valid UTF-8 bytes win over the page's own declaration. Otherwise the declared charset is
        // used, and a guess from the bytes comes last.
        std::string cs = IsUtf8Window(body, truncated) ? "utf-8" : HtmlDeclaredCharset(body);
        if (cs.empty()) cs = LegacyCharset(body, truncated);
        return R("text/html; charset=" + cs, ".html");
    }
    if (std::string cs = Utf16ByNulPattern(w); !cs.empty())
        return R("text/plain; charset=" + cs, ".txt");
    // A binary byte alone does not settle it: a window that still passes as nearly UTF-8 goes on
    // and ends as JSON or UTF-8 text.
    if (HasBinaryByte(w) && !IsNearlyUtf8Window(w, truncated)) return R(mime::kOctetStream, "");
    // Asked before the plain-text test, which JSON would pass as well.
    if (IsJsonContainerWindow(w, truncated)) return R(mime::kJson, ".json");
    if (IsUtf8Window(w, truncated) || IsNearlyUtf8Window(w, truncated))
        return R(mime::kTextUtf8, ".txt");
    return R("text/plain; charset=" + LegacyCharset(w, truncated), ".txt");
}

}  // namespace dlp::doctotext
