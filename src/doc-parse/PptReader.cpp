#include "doc-parse/PptReader.hpp"

#include <optional>
#include <vector>

#include "common/PageFaults.hpp"
#include "ole2/LittleEndian.hpp"
#include "ole2/SeekableSource.hpp"

namespace dlp::docparse {

using ole2::Le16;
using ole2::Le32;

Result<DirectoryEntry> findPowerPointStream(CompoundFile& file) {
    std::optional<DirectoryEntry> found;
    auto walked = file.WalkDirectory(kMaxDirectoryEntries, [&](const DirectoryEntry& e) {
        if (e.Name == kPptStreamName) found = e;
        return !found;
    });
    if (!walked) return Fail(Error::Wrap(kPptSearchText, walked.error()));
    if (found) return *found;
    if (*walked == CompoundFile::DirectoryEnd::DataEnded)
        return Fail(Error::Wrap(kPptSearchText, Error("EOF")));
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
        case ppt::kDocument:
        case ppt::kSlideListWithText:
        case ppt::kSlide:
        case ppt::kNotes:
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

// A master's shape that is a placeholder: its client data holds a placeholder atom.
bool isPlaceholderShape(Bytes shape) {
    for (size_t pos = 0; shape.size() - pos > kPptRecordHeaderSize;) {
        const uint16_t type = Le16(shape.data() + pos + 2);
        const uint32_t length = Le32(shape.data() + pos + 4);
        pos += kPptRecordHeaderSize;
        if (length > shape.size() - pos) return false;
        if (type == ppt::kClientData) {
            const Bytes data = shape.subspan(pos, length);
            for (size_t at = 0; data.size() - at >= kPptRecordHeaderSize;) {
                if (Le16(data.data() + at + 2) == ppt::kPlaceholderAtom) return true;
                const uint32_t inner = Le32(data.data() + at + 4);
                if (inner > data.size() - at - kPptRecordHeaderSize) break;
                at += kPptRecordHeaderSize + inner;
            }
        }
        pos += length;
    }
    return false;
}

}  // namespace

void parsePptContent(Bytes data, int depth, std::string& out) {
    if (depth > kMaxPptDepth) return;
    // One level per container being walked, on an explicit stack of at most
    // kMaxPptDepth levels: hostile nesting costs no native stack.
    struct Level {
        Bytes data;
        size_t pos;
        int depth;
        uint16_t type;  // of the container walked (0 at the top)
        bool master;    // inside a slide master
    };
    std::string masters;  // the masters' text, which follows everything else
    std::vector<Level> stack;
    stack.reserve(16);
    stack.push_back({data, 0, depth, 0, false});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.data.size() - level.pos <= kPptRecordHeaderSize) {
            stack.pop_back();
            continue;
        }
        const uint8_t* h = level.data.data() + level.pos;
        if (level.depth == 1 && !acceptedAtTop(h)) {
            stack.pop_back();
            continue;
        }
        uint16_t type = Le16(h + 2);
        uint32_t length = Le32(h + 4);
        level.pos += kPptRecordHeaderSize;
        if (length == 0 || length > level.data.size() - level.pos) {
            stack.pop_back();
            continue;
        }
        Bytes body = level.data.subspan(level.pos, length);
        level.pos += length;
        // Of the document container, only the lists of the slides', notes' and
        // masters' placeholder texts (where PowerPoint keeps a slide's title and body).
        if (level.type == ppt::kDocument && type != ppt::kSlideListWithText) continue;
        const bool master = level.master || type == ppt::kMainMaster;
        if (isContainerToWalk(type) || type == ppt::kMainMaster) {
            if (master && type == ppt::kSpContainer && isPlaceholderShape(body)) continue;
            int inner = level.depth + 1;
            if (inner <= kMaxPptDepth) stack.push_back({body, 0, inner, type, master});
        } else if (type == ppt::kTextCharsAtom) {
            appendUTF16LE(master ? masters : out, body);
        } else if (type == ppt::kTextBytesAtom) {
            (master ? masters : out).append(body.begin(), body.end());
        }
    }
    out += masters;
}

namespace {

Result<std::string> pptText(Result<CompoundFile> file) {
    if (!file) return Fail(file.error());
    auto entry = findPowerPointStream(*file);
    if (!entry) return Fail(entry.error());
    if (!file->IsSmall(*entry) && streamOffset(entry->StreamStart) > file->Size())
        return Fail("PPT数据流位置超出文件范围");
    auto stream = file->ReadStream(*entry);
    if (!stream) return Fail(Error::Wrap(kPptReadText, stream.error()));
    std::string text;
    // The text is at most half as long again as the stream (three bytes for a
    // unit of two): it is never moved as it grows. Only the pages written are
    // backed, huge ones where the kernel gives them.
    ReserveLarge(text, stream->size() / 2 * 3);
    parsePptContent(*stream, 1, text);
    return text;
}

}  // namespace

Result<std::string> extractPptText(Bytes data) {
    return pptText(CompoundFile::Open(data));
}

Result<std::string> extractPptText(std::shared_ptr<ole2::SeekableSource> source) {
    return pptText(CompoundFile::Open(std::move(source)));
}

}  // namespace dlp::docparse
