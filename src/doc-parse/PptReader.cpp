#include "doc-parse/PptReader.hpp"

#include "ole2/LittleEndian.hpp"

namespace dlp::docparse {

using ole2::Le16;
using ole2::Le32;

Result<DirectoryEntry> findPowerPointStream(Bytes data, uint64_t dirOffset) {
    for (size_t i = 0; i < kMaxDirectoryEntries; ++i) {
        uint64_t at = dirOffset + i * kDirectoryEntrySize;
        if (at >= data.size()) return Fail(Error::Wrap(kPptSearchText, Error("EOF")));
        if (data.size() - at < kDirectoryEntrySize)
            return Fail(Error::Wrap(kPptSearchText, Error("unexpected EOF")));
        DirectoryEntry e = parseDirectoryEntry(data.subspan(at, kDirectoryEntrySize));
        if (e.Name == kPptStreamName) return e;
    }
    return Fail(Error::Wrap(kPptSearchText, Error(kPptMissingText)));
}

namespace {

// At the top level only containers, and the few atoms that may precede them,
// are taken as the start of the record stream.
bool acceptedAtTop(const uint8_t* h) {
    if (h[0] == 0x0F) return true;
    if (h[0] == 0x10 && h[1] == 0x00) return true;
    if (h[0] == 0x00 && h[1] == 0x00 && h[2] == 0x72 && h[3] == 0x17) return true;
    if (h[0] == 0x00 && h[1] == 0x00 && h[2] == 0xF5 && h[3] == 0x0F) return true;
    return false;
}

bool isContainerToWalk(uint16_t type) {
    switch (type) {
        case ppt::kSlide:
        case ppt::kDrawing:
        case ppt::kDgContainer:
        case ppt::kSpgrContainer:
        case ppt::kSpContainer:
        case ppt::kClientTextbox:
            return true;
        default:
            return false;
    }
}

}  // namespace

void parsePptContent(Bytes data, int depth, std::string& out) {
    if (depth > kMaxPptDepth) return;
    size_t pos = 0;
    while (data.size() - pos > kPptRecordHeaderSize) {
        const uint8_t* h = data.data() + pos;
        if (depth == 1 && !acceptedAtTop(h)) return;
        uint16_t type = Le16(h + 2);
        uint32_t length = Le32(h + 4);
        pos += kPptRecordHeaderSize;
        if (length == 0 || length > data.size() - pos) return;
        Bytes body = data.subspan(pos, length);
        pos += length;
        if (isContainerToWalk(type)) {
            parsePptContent(body, depth + 1, out);
        } else if (type == ppt::kTextCharsAtom) {
            out += decodeUTF16LE(body);
        } else if (type == ppt::kTextBytesAtom) {
            out.append(body.begin(), body.end());
        }
    }
}

Result<std::string> extractPptText(Bytes data) {
    if (auto s = isValidOLE(data); !s) return Fail(s.error());
    auto dir = getDirectoryOffset(data);
    if (!dir) return Fail(dir.error());
    auto entry = findPowerPointStream(data, *dir);
    if (!entry) return Fail(entry.error());
    uint64_t offset = streamOffset(entry->StreamStart);
    if (offset > data.size()) return Fail("PPT数据流位置超出文件范围");
    std::string text;
    parsePptContent(data.subspan(offset), 1, text);
    return text;
}

}  // namespace dlp::docparse
