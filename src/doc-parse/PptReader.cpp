#include "doc-parse/PptReader.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/PageFaults.hpp"
#include "ole2/LittleEndian.hpp"
#include "ole2/SeekableSource.hpp"
#include "ole2/StreamReader.hpp"
#include "ole2/StreamWindow.hpp"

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

// What the walk does with a record of `type` met in a container of `parentType`.
enum class Step { Skip, Walk, WalkShape, TextChars, TextBytes };

Step stepFor(uint16_t parentType, bool master, uint16_t type) {
    // Of the document container, only the lists of the slides', notes' and
    // masters' placeholder texts (where PowerPoint keeps a slide's title and body).
    if (parentType == ppt::kDocument && type != ppt::kSlideListWithText) return Step::Skip;
    if (isContainerToWalk(type) || type == ppt::kMainMaster)
        return master && type == ppt::kSpContainer ? Step::WalkShape : Step::Walk;
    if (type == ppt::kTextCharsAtom) return Step::TextChars;
    if (type == ppt::kTextBytesAtom) return Step::TextBytes;
    return Step::Skip;
}

// One container being walked in memory.
struct HeldLevel {
    Bytes data;
    size_t pos;
    int depth;
    uint16_t type;  // of the container walked (0 at the top)
    bool master;    // inside a slide master
};

// Walks the records from `top` on, the masters' text to `masters`, the rest to `out`.
// One level per container being walked, on an explicit stack of at most
// kMaxPptDepth levels: hostile nesting costs no native stack.
void walkHeld(HeldLevel top, std::string& out, std::string& masters) {
    std::vector<HeldLevel> stack;
    stack.reserve(16);
    stack.push_back(top);
    while (!stack.empty()) {
        HeldLevel& level = stack.back();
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
        const bool master = level.master || type == ppt::kMainMaster;
        const int inner = level.depth + 1;
        switch (stepFor(level.type, master, type)) {
            case Step::Skip:
                break;
            case Step::WalkShape:
                if (isPlaceholderShape(body)) break;
                [[fallthrough]];
            case Step::Walk:
                if (inner <= kMaxPptDepth) stack.push_back({body, 0, inner, type, master});
                break;
            case Step::TextChars:
                appendUTF16LE(master ? masters : out, body);
                break;
            case Step::TextBytes:
                (master ? masters : out).append(body.begin(), body.end());
                break;
        }
    }
}

}  // namespace

void parsePptContent(Bytes data, int depth, std::string& out) {
    if (depth > kMaxPptDepth) return;
    std::string masters;  // the masters' text, which follows everything else
    walkHeld({data, 0, depth, 0, false}, out, masters);
    out += masters;
}

Status parsePptStream(ole2::SeekableSource& stream, uint64_t length, std::string& out,
                      size_t window) {
    ole2::StreamWindow bytes(stream, length, std::max<size_t>(window, kPptRecordHeaderSize));
    const auto failed = [&bytes]() -> Status {
        return Fail(bytes.Failure() ? *bytes.Failure() : Error("unexpected EOF"));
    };
    // The levels of parsePptContent's walk, as positions in the stream.
    struct Level {
        uint64_t pos, end;
        int depth;
        uint16_t type;
        bool master;
    };
    std::string masters;
    std::vector<Level> stack;
    stack.reserve(16);
    stack.push_back({0, length, 1, 0, false});
    std::vector<uint8_t> shape;
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.end - level.pos <= kPptRecordHeaderSize) {
            stack.pop_back();
            continue;
        }
        const Bytes h = bytes.At(level.pos, kPptRecordHeaderSize);
        if (h.size() < kPptRecordHeaderSize) return failed();
        if (level.depth == 1 && !acceptedAtTop(h.data())) {
            stack.pop_back();
            continue;
        }
        const uint16_t type = Le16(h.data() + 2);
        const uint32_t length32 = Le32(h.data() + 4);
        level.pos += kPptRecordHeaderSize;
        if (length32 == 0 || length32 > level.end - level.pos) {
            stack.pop_back();
            continue;
        }
        const uint64_t body = level.pos;
        level.pos += length32;
        const bool master = level.master || type == ppt::kMainMaster;
        const int inner = level.depth + 1;
        std::string& to = master ? masters : out;
        switch (stepFor(level.type, master, type)) {
            case Step::Skip:
                break;
            case Step::WalkShape: {
                // A master's shape is read whole (they are small), to be checked for
                // a placeholder before its text is taken.
                shape.clear();
                for (uint64_t at = body, left = length32; left > 0;) {
                    const Bytes piece = bytes.At(at, left);
                    if (piece.empty()) return failed();
                    shape.insert(shape.end(), piece.begin(), piece.end());
                    at += piece.size();
                    left -= piece.size();
                }
                if (isPlaceholderShape(shape)) break;
                if (inner <= kMaxPptDepth) walkHeld({shape, 0, inner, type, true}, out, masters);
                break;
            }
            case Step::Walk:
                if (inner <= kMaxPptDepth)
                    stack.push_back({body, body + length32, inner, type, master});
                break;
            case Step::TextChars:
                // In pieces of whole units (an odd last byte is dropped, as
                // appendUTF16LE drops it); a 0 unit ends the atom's text.
                for (uint64_t at = body, left = length32; left > 0;) {
                    const Bytes piece = bytes.At(at, left);
                    if (piece.empty()) return failed();
                    const size_t n = piece.size() < left ? piece.size() & ~size_t{1} : piece.size();
                    if (!appendUTF16LE(to, piece.first(n))) break;
                    at += n;
                    left -= n;
                }
                break;
            case Step::TextBytes:
                for (uint64_t at = body, left = length32; left > 0;) {
                    const Bytes piece = bytes.At(at, left);
                    if (piece.empty()) return failed();
                    to.append(piece.begin(), piece.end());
                    at += piece.size();
                    left -= piece.size();
                }
                break;
        }
    }
    out += masters;
    return {};
}

namespace {

Result<std::string> pptText(Result<CompoundFile> file) {
    if (!file) return Fail(file.error());
    auto entry = findPowerPointStream(*file);
    if (!entry) return Fail(entry.error());
    if (!file->IsSmall(*entry) && streamOffset(entry->StreamStart) > file->Size())
        return Fail("PPT数据流位置超出文件范围");
    std::string text;
    // The text is at most half as long again as the stream (three bytes for a
    // unit of two): it is never moved as it grows. Only the pages written are
    // backed, huge ones where the kernel gives them.
    if (file->IsSmall(*entry)) {
        auto stream = file->ReadStream(*entry);
        if (!stream) return Fail(Error::Wrap(kPptReadText, stream.error()));
        ReserveLarge(text, stream->size() / 2 * 3);
        parsePptContent(*stream, 1, text);
        return text;
    }
    // A regular stream is walked as it is read, a window at a time: the bytes of
    // the records the walk skips are passed by where the window allows.
    auto stream = file->OpenStream(*entry);
    if (!stream) return Fail(Error::Wrap(kPptReadText, stream.error()));
    auto length = (*stream)->ReadableSize(entry->StreamSize);
    if (!length) return Fail(Error::Wrap(kPptReadText, length.error()));
    ReserveLarge(text, static_cast<size_t>(*length / 2 * 3));
    if (auto walked = parsePptStream(**stream, *length, text); !walked)
        return Fail(Error::Wrap(kPptReadText, walked.error()));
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
