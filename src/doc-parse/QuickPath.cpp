#include "doc-parse/QuickPath.hpp"

#include <algorithm>
#include <array>

#include "common/Utf8.hpp"
#include "ole2/LittleEndian.hpp"
#include "ole2/MemorySource.hpp"
#include "ole2/Ole.hpp"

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
    if (data.size() < kDirStartOffset + 4)
        return Fail(Error::Wrap(kDirOffsetText,
                                Error(data.size() <= kDirStartOffset ? "EOF" : "unexpected EOF")));
    return streamOffset(Le32(data.data() + kDirStartOffset));
}

DirectoryEntry parseDirectoryEntry(Bytes entry) {
    DirectoryEntry e;
    e.Name = decodeUTF16LE(entry.first(64));
    e.NameLength = Le16(entry.data() + 64);
    e.ObjectType = entry[66];
    e.StreamStart = Le32(entry.data() + 116);
    e.StreamSize = Le32(entry.data() + 120);
    return e;
}

std::string decodeUTF16LE(Bytes data) {
    std::string out;
    out.reserve(data.size() / 2);
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        uint32_t u = Le16(data.data() + i);
        if (u == 0) break;
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        AppendUtf8(out, u);
    }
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
    if (auto s = isValidOLE(data); !s) return Fail(s.error());
    if (auto dir = getDirectoryOffset(data); !dir) return Fail(dir.error());
    auto source = std::make_shared<ole2::MemorySource>(data);
    auto ole = ole2::Open(source, "utf-8", {.checkByteOrder = false});
    if (!ole) return Fail(Error::Wrap(kDirOffsetText, ole.error()));
    return CompoundFile(data, std::shared_ptr<ole2::Ole>(std::move(*ole)));
}

Result<CompoundFile::DirectoryEnd> CompoundFile::WalkDirectory(
    size_t max, const std::function<bool(const DirectoryEntry&)>& visit) {
    ole2::StreamReader dir(ole_->SecID, ole_->header.Dirstart, ole_->reader,
                           ole2::StreamReader::Kind::Regular, 0);
    std::array<uint8_t, kDirectoryEntrySize> buf{};
    for (size_t i = 0; i < max; ++i) {
        ole2::ReadResult r = dir.Read(buf);
        if (r.state == ole2::IoState::Failed) return Fail(r.error);
        if (r.state == ole2::IoState::End) {
            if (r.count == 0)
                return dir.AtEndOfChain() ? DirectoryEnd::ChainEnded : DirectoryEnd::DataEnded;
            return Fail("unexpected EOF");
        }
        DirectoryEntry e = parseDirectoryEntry(buf);
        if (i == 0) {
            root_ = e;
            haveRoot_ = true;
        }
        if (!visit(e)) return DirectoryEnd::Stopped;
    }
    return DirectoryEnd::Limit;
}

bool CompoundFile::IsSmall(const DirectoryEntry& entry) const {
    return entry.StreamSize < ole_->header.Sectorcutoff;
}

Result<std::vector<uint8_t>> CompoundFile::ReadStream(const DirectoryEntry& entry) const {
    ole2::File root = asFile(root_);
    return ole_->ReadStream(asFile(entry), haveRoot_ ? &root : nullptr);
}

}  // namespace dlp::docparse
