#include "doctotext/fileidentify/OleCompound.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "ole2/Ole.hpp"

namespace dlp::doctotext {
namespace {

enum class OleKind { Word, Excel, PowerPoint };

constexpr size_t kSectorShiftAt = 0x1E;
constexpr size_t kFirstDirSectorAt = 0x30;
constexpr size_t kDirEntrySize = 128;
constexpr size_t kEntryNameLengthAt = 0x40;
constexpr size_t kEntryClsidAt = 0x50;
constexpr size_t kClsidSize = 16;

// Class ids as stored (little-endian GUID fields).
struct KnownClass {
    std::array<unsigned char, kClsidSize> id;
    OleKind kind;
};
constexpr unsigned char kOfficeTail[8] = {0xC0, 0, 0, 0, 0, 0, 0, 0x46};
constexpr KnownClass Office(unsigned char lo, unsigned char hi, OleKind kind) {
    KnownClass k{{lo, hi, 0x02, 0x00, 0, 0, 0, 0}, kind};
    for (size_t i = 0; i < 8; ++i) k.id[8 + i] = kOfficeTail[i];
    return k;
}
constexpr KnownClass kKnownClasses[] = {
    Office(0x06, 0x09, OleKind::Word),   // {00020906-...-C000-000000000046} Word 97-2003
    Office(0x00, 0x09, OleKind::Word),   // {00020900-...} Word 6/95
    Office(0x20, 0x08, OleKind::Excel),  // {00020820-...} Excel 97-2003
    Office(0x10, 0x08, OleKind::Excel),  // {00020810-...} Excel 5/95
    // {64818D10-4F9B-11CF-86EA-00AA00B929E8} PowerPoint 97-2003
    {{0x10, 0x8D, 0x81, 0x64, 0x9B, 0x4F, 0xCF, 0x11, 0x86, 0xEA, 0x00, 0xAA, 0x00, 0xB9, 0x29,
      0xE8},
     OleKind::PowerPoint},
    // {EA7BAE70-FB3B-11CD-A903-00AA00510EA3} PowerPoint 95
    {{0x70, 0xAE, 0x7B, 0xEA, 0x3B, 0xFB, 0xCD, 0x11, 0xA9, 0x03, 0x00, 0xAA, 0x00, 0x51, 0x0E,
      0xA3},
     OleKind::PowerPoint},
};

std::optional<OleKind> FromClassId(std::string_view clsid) {
    for (const KnownClass& k : kKnownClasses)
        if (clsid == std::string_view(reinterpret_cast<const char*>(k.id.data()), kClsidSize))
            return k.kind;
    return std::nullopt;
}

// ASCII name of a directory entry (UTF-16LE in the file).
std::string EntryName(std::string_view w, size_t at) {
    size_t bytes = std::min<size_t>(sniff::U16(w, at + kEntryNameLengthAt), kEntryNameLengthAt);
    std::string name;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const uint32_t c = sniff::U16(w, at + i);
        if (c == 0) break;
        name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return name;
}

std::optional<OleKind> FromStreamName(std::string_view name) {
    if (name == "WordDocument") return OleKind::Word;
    if (name == "Workbook" || name == "Book") return OleKind::Excel;
    if (name == "PowerPoint Document") return OleKind::PowerPoint;
    return std::nullopt;
}

std::optional<OleKind> FromEntryNames(std::string_view w, size_t dirAt) {
    for (size_t at = dirAt; w.size() - at >= kDirEntrySize; at += kDirEntrySize)
        if (auto k = FromStreamName(EntryName(w, at))) return k;
    return std::nullopt;
}

// A stream's first record at `at`: Word's file information block (identifier
// 0xA5EC or 0xA5DC and a plausible version), a BIFF5/BIFF8 BOF record, or a
// PowerPoint record header of a document container, user-edit or current-user atom.
std::optional<OleKind> FromRecord(std::string_view w, size_t at) {
    if (at > w.size() || w.size() - at < 8) return std::nullopt;
    const uint32_t first = sniff::U16(w, at);
    const uint32_t second = sniff::U16(w, at + 2);
    if ((first == 0xA5EC || first == 0xA5DC) && second >= 0x65 && second <= 0x200)
        return OleKind::Word;
    const uint32_t version = sniff::U16(w, at + 4);
    if (first == 0x0809 && second >= 8 && second <= 20 && (version == 0x0500 || version == 0x0600))
        return OleKind::Excel;
    const uint32_t recVer = first & 0xF;
    if ((recVer == 0xF && second == 0x03E8) ||
        (recVer == 0 && (first >> 4) == 0 && (second == 0x0FF5 || second == 0x0FF6)))
        return OleKind::PowerPoint;
    return std::nullopt;
}

constexpr size_t kMiniSectorSize = 64;

// Streams start on sector boundaries, small ones on 64-byte boundaries of the mini
// stream. Common writers put the main stream right after the header; others put
// the allocation table there and the main stream (or, for small documents, the
// mini stream holding it) a few sectors later.
std::optional<OleKind> FromFirstRecords(std::string_view w, size_t firstSectorAt) {
    if (auto k = FromRecord(w, firstSectorAt)) return k;
    for (size_t at = firstSectorAt; at <= w.size() && w.size() - at >= 8; at += kMiniSectorSize)
        if (auto k = FromRecord(w, at)) return k;
    return std::nullopt;
}

// The program ids that a compound file's CompObj stream names.
std::optional<OleKind> FromProgId(std::string_view w) {
    if (w.find("Word.Document.") != std::string_view::npos ||
        w.find("MSWordDoc") != std::string_view::npos)
        return OleKind::Word;
    if (w.find("Excel.Sheet.") != std::string_view::npos) return OleKind::Excel;
    if (w.find("PowerPoint.Show.") != std::string_view::npos) return OleKind::PowerPoint;
    return std::nullopt;
}

SniffResult Named(OleKind kind) {
    switch (kind) {
        case OleKind::Word:
            return {std::string(mime::kMsWord), ".doc"};
        case OleKind::Excel:
            return {std::string(mime::kExcel), ".xls"};
        case OleKind::PowerPoint:
            return {std::string(mime::kPowerPoint), ".ppt"};
    }
    return {std::string(mime::kOleStorage), ""};
}

}  // namespace

SniffResult SniffOleCompound(std::string_view w) {
    const SniffResult generic{std::string(mime::kOleStorage), ""};
    if (w.size() < kFirstDirSectorAt + 4) return generic;
    const uint32_t shift = sniff::U16(w, kSectorShiftAt);
    if (shift != 9 && shift != 12) return generic;
    const uint64_t sectorSize = uint64_t{1} << shift;
    const uint64_t dirAt = (uint64_t{sniff::U32(w, kFirstDirSectorAt)} + 1) * sectorSize;
    if (dirAt <= w.size() && w.size() - dirAt >= kDirEntrySize) {
        if (auto k = FromClassId(w.substr(dirAt + kEntryClsidAt, kClsidSize))) return Named(*k);
        if (auto k = FromEntryNames(w, dirAt)) return Named(*k);
    }
    if (auto k = FromFirstRecords(w, sectorSize)) return Named(*k);
    if (auto k = FromProgId(w)) return Named(*k);
    return generic;
}

SniffResult SniffOleDirectory(std::shared_ptr<ole2::SeekableSource> file) {
    const SniffResult generic{std::string(mime::kOleStorage), ""};
    auto ole = ole2::Open(std::move(file), "utf-8", {.checkByteOrder = false});
    if (!ole) return generic;
    // A directory broken part way still names the streams before the break.
    (void)(*ole)->ListDir(kOleEntriesRead);
    const std::vector<ole2::File>& entries = (*ole)->Files;
    if (entries.empty()) return generic;
    const auto& root = entries.front().Guid;
    if (auto k =
            FromClassId(std::string_view(reinterpret_cast<const char*>(root.data()), root.size())))
        return Named(*k);
    for (const ole2::File& entry : entries)
        if (auto k = FromStreamName(entry.Name())) return Named(*k);
    return generic;
}

}  // namespace dlp::doctotext
