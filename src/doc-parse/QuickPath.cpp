#include "doc-parse/QuickPath.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "common/PlainUtf16.hpp"
#include "common/Utf8.hpp"
#include "ole2/LittleEndian.hpp"
#include "ole2/Ole.hpp"
#include "ole2/SeekableMemorySource.hpp"

namespace dlp::docparse {

using ole2::Le16;
using ole2::Le32;

Status isValidOLE(Bytes data) {
    static constexpr std::array<uint8_t, 8> sig = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (data.size() < sig.size() || !std::equal(sig.begin(), sig.end(), data.begin()))
        return Fail(kNotOleText);
    return {};
}

Result<uint64_t> getDirectoryOffset(Bytes data) {
    // The field takes bytes 48 to 51: 48 bytes or fewer give "EOF", 49 to 51 "unexpected EOF".
    if (data.size() < kDirStartOffset + 4)
        return Fail(Error::Wrap(kDirOffsetText,
                                Error(data.size() <= kDirStartOffset ? "EOF" : "unexpected EOF")));
    return streamOffset(Le32(data.data() + kDirStartOffset));
}

DirectoryEntry parseDirectoryEntry(Bytes entry) {
    DirectoryEntry e;
    // The name field holds 32 units; decoding stops at its first 0 unit, so NameLength plays no
    // part.
    e.Name = decodeUTF16LE(entry.first(64));
    e.NameLength = Le16(entry.data() + 64);
    e.ObjectType = entry[66];
    e.StreamStart = Le32(entry.data() + 116);
    e.StreamSize = Le32(entry.data() + 120);
    return e;
}

bool appendUTF16LE(std::string& out, Bytes data) {
    const size_t units = data.size() / 2;
    const size_t at = out.size();
    bool ended = false;
    // Three bytes at most a unit, written in place; the string is cut to what was written.
    out.resize_and_overwrite(at + units * 3, [&](char* p, size_t) {
        char* w = p + at;
        for (size_t i = 0; i < units && !ended;) {
            i += WritePlainUtf16Le(data.data() + 2 * i, units - i, w);
            // The rest of the group that stopped the bulk path, one unit at a time.
            for (size_t end = std::min(units, i + kPlainUtf16Group); i < end; ++i) {
                uint32_t u = Le16(data.data() + 2 * i);
                if (u == 0) {
                    ended = true;
                    break;
                }
                if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
                w = WriteUtf8(w, u);
            }
        }
        return static_cast<size_t>(w - p);
    });
    return !ended;
}

std::string decodeUTF16LE(Bytes data) {
    std::string out;
    // At most three bytes a unit: the text is never moved as it grows (the
    // room past it is never touched).
    out.reserve(data.size() / 2 * 3);
    appendUTF16LE(out, data);
    return out;
}

namespace {

ole2::File asFile(const DirectoryEntry& e) {
    ole2::File f;
    f.Sstart = e.StreamStart;
    f.Size = e.StreamSize;
    f.Type = e.ObjectType;
    return f;
}

}  // namespace

Result<CompoundFile> CompoundFile::Open(Bytes data) {
    auto file = Open(std::make_shared<ole2::SeekableMemorySource>(data));
    if (file) file->data_ = data;
    return file;
}

Result<CompoundFile> CompoundFile::Open(std::shared_ptr<ole2::SeekableSource> source) {
    // The header checks see the first sector, or the whole of a shorter file.
    const uint64_t size = source->Size();
    std::array<uint8_t, kQuickSectorSize> head{};
    const Bytes header(head.data(), static_cast<size_t>(std::min<uint64_t>(size, head.size())));
    if (!source->Seek(0, ole2::Whence::Start) ||
        source->Read(std::span<uint8_t>(head.data(), header.size())).count != header.size())
        return Fail(kNotOleText);
    if (auto s = isValidOLE(header); !s) return Fail(s.error());
    if (auto dir = getDirectoryOffset(header); !dir) return Fail(dir.error());
    auto ole = ole2::Open(std::move(source), "utf-8", {.checkByteOrder = false});
    if (!ole) return Fail(Error::Wrap(kDirOffsetText, ole.error()));
    return CompoundFile(Bytes(), size, std::shared_ptr<ole2::Ole>(std::move(*ole)));
}

Result<CompoundFile::DirectoryEnd> CompoundFile::WalkDirectory(
    size_t max, const std::function<bool(const DirectoryEntry&)>& visit) {
    ole2::StreamReader dir(ole_->SecID, ole_->header.Dirstart, ole_->reader,
                           ole2::StreamReader::Kind::Regular, 0);
    std::array<uint8_t, kDirectoryEntrySize> buf{};
    for (size_t i = 0; i < max; ++i) {
        ole2::ReadResult r = dir.Read(buf);
        if (r.state == ole2::IoState::Failed) return Fail(r.error);
        // A read that ends with some bytes in hand stopped inside an entry; one with none stopped
        // at a boundary.
        if (r.state == ole2::IoState::End) {
            if (r.count == 0)
                return dir.AtEndOfChain() ? DirectoryEnd::ChainEnded : DirectoryEnd::DataEnded;
            return Fail("unexpected EOF");
        }
        DirectoryEntry e = parseDirectoryEntry(buf);
        // Kept before the visitor runs, so that the root is known even if the visitor stops at the
        // first entry.
        if (i == 0) {
            root_ = e;
            haveRoot_ = true;
        }
        if (!visit(e)) return DirectoryEnd::Stopped;
    }
    return DirectoryEnd::Limit;
}

bool CompoundFile::IsSmall(const DirectoryEntry& entry) const {
    // A stream of exactly the cutoff size is a regular one.
    return entry.StreamSize < ole_->header.Sectorcutoff;
}

Result<std::vector<uint8_t>> CompoundFile::ReadStream(const DirectoryEntry& entry) const {
    ole2::File root = asFile(root_);
    return ole_->ReadStream(asFile(entry), haveRoot_ ? &root : nullptr);
}

Result<CompoundFile::StreamHead> CompoundFile::ReadStreamHead(const DirectoryEntry& entry,
                                                              size_t keep) const {
    ole2::File root = asFile(root_);
    StreamHead h;
    auto size = ole_->VisitStream(asFile(entry), haveRoot_ ? &root : nullptr, UINT64_MAX,
                                  [&h, keep](std::span<const uint8_t> piece) {
                                      // The head never grows past `keep`, so the subtraction
                                      // cannot wrap. With `keep` 422 and pieces of 512 bytes, the
                                      // first adds 422 and later ones add 0.
                                      const size_t n = std::min(keep - h.head.size(), piece.size());
                                      h.head.insert(h.head.end(), piece.begin(), piece.begin() + n);
                                  });
    if (!size) return Fail(size.error());
    h.size = *size;
    return h;
}

Result<std::unique_ptr<ole2::StreamReader>> CompoundFile::OpenStream(
    const DirectoryEntry& entry) const {
    if (IsSmall(entry)) return Fail("small stream");
    return ole_->OpenFile(asFile(entry), nullptr);
}

void CompoundFile::ReadStreamRange(const DirectoryEntry& entry, uint64_t from, uint64_t to,
                                   const std::function<void(Bytes)>& take) const {
    ole2::File root = asFile(root_);
    auto stream = ole_->OpenFile(asFile(entry), haveRoot_ ? &root : nullptr);
    // Nothing is reported on failure: `take` is simply not called.
    if (!stream || from >= to || !(*stream)->Seek(static_cast<int64_t>(from), ole2::Whence::Start))
        return;
    constexpr size_t kPiece = 64 * 1024;  // even, and small enough to stay in the cache
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(to - from, kPiece)));
    // A range of 140000 bytes is asked for as 65536, 65536 and 8928.
    for (uint64_t at = from; at < to;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, to - at));
        ole2::ReadResult r = (*stream)->Read(std::span<uint8_t>(piece.data(), n));
        // Handed over before the state is looked at, since a read that reaches the end can still
        // bring bytes.
        if (r.count > 0) take(Bytes(piece.data(), r.count));
        at += r.count;
        if (r.state != ole2::IoState::Ok) return;
    }
}

}  // namespace dlp::docparse
