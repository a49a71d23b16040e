/*
 * Turns the bytes of a compound file into allocation tables, a directory and readable streams.
 * Open must come first: it checks the header, then loads the FAT, whose links it needs to load the
 * mini FAT. ListDir and OpenFile hand those tables to StreamReader, which follows the sector
 * chains. WalkStream does the reading for VisitStream and ReadStreamUpToBreak, and ReadStream
 * builds on the latter; they differ in whether a broken chain fails the call or just ends the
 * bytes.
 */
#include "ole2/Ole.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "common/PageFaults.hpp"
#include "ole2/LittleEndian.hpp"
#include "ole2/Utf16.hpp"

namespace dlp::ole2 {
namespace {

// p must point to kHeaderSize bytes: the last of the 109 table entries sits at 76 + 4 * 108 = 508
// and ends exactly at 512.
Header decodeHeader(const uint8_t* p) {
    Header h;
    std::memcpy(h.Id.data(), p, 8);
    std::memcpy(h.Clid.data(), p + 8, 16);
    h.Verminor = Le16(p + 24);
    h.Verdll = Le16(p + 26);
    h.Byteorder = Le16(p + 28);
    h.Lsectorb = Le16(p + 30);
    h.Lssectorb = Le16(p + 32);
    h.Cfat = Le32(p + 44);
    h.Dirstart = Le32(p + 48);
    h.Sectorcutoff = Le32(p + 56);
    h.Sfatstart = Le32(p + 60);
    h.Csfat = Le32(p + 64);
    h.Difstart = Le32(p + 68);
    h.Cdif = Le32(p + 72);
    for (size_t i = 0; i < kHeaderFatSectors; ++i) h.Msat[i] = Le32(p + 76 + 4 * i);
    return h;
}

File decodeEntry(const uint8_t* p) {
    File f;
    for (size_t i = 0; i < f.NameBts.size(); ++i) f.NameBts[i] = Le16(p + 2 * i);
    f.Bsize = Le16(p + 64);
    f.Type = p[66];
    f.Flag = p[67];
    f.Left = Le32(p + 68);
    f.Right = Le32(p + 72);
    f.Child = Le32(p + 76);
    std::memcpy(f.Guid.data(), p + 80, 16);
    f.Userflags = Le32(p + 96);
    std::memcpy(f.Time.data(), p + 100, 16);
    f.Sstart = Le32(p + 116);
    f.Size = Le32(p + 120);
    f.Proptype = Le32(p + 124);
    return f;
}

// Loads table sectors under one budget: read_ counts the sectors appended to the FAT and the mini
// FAT together, while a bare readSector is not counted.
class TableReader {
  public:
    TableReader(SeekableSource& src, uint64_t maxSectors) : src_(src), maxSectors_(maxSectors) {}

    // Reads sector n (missing bytes stay zero) and appends its 128 entries.
    Status appendSector(uint32_t n, SectorTable& table) {
        // A table never needs more sectors than the file holds.
        if (++read_ > maxSectors_) return Fail("allocation tables larger than the file");
        std::array<uint8_t, kSectorSize> buf{};
        if (auto s = readSector(n, buf); !s) return s;
        for (size_t i = 0; i < kEntriesPerSector; ++i) table.push_back(Le32(&buf[4 * i]));
        return {};
    }

    Status readSector(uint32_t n, std::array<uint8_t, kSectorSize>& buf) {
        // The header fills the first 512 bytes, so sector 0 starts at 512; widening before the
        // addition keeps n = 0xFFFFFFFF from wrapping to 0.
        uint64_t pos = (static_cast<uint64_t>(n) + 1) * kSectorSize;
        if (auto s = src_.Seek(static_cast<int64_t>(pos), Whence::Start); !s)
            return Fail(s.error());
        src_.Read(buf);
        return {};
    }

    // True when sector n lies wholly inside the file.
    bool inFile(uint32_t n) const {
        return (static_cast<uint64_t>(n) + 2) * kSectorSize <= src_.Size();
    }

  private:
    SeekableSource& src_;
    uint64_t maxSectors_;
    uint64_t read_ = 0;
};

}  // namespace

std::string File::Name() const {
    size_t units = Bsize / 2;
    // The size counts the terminator, which is dropped: 10 bytes are 5 units, 4 of them name. A
    // size of 0 or 1 must not take the count below zero.
    units = units > 0 ? units - 1 : 0;
    // A larger Bsize would read past the 32 stored units; 67, the most ListDir accepts, gives 33 -
    // 1 = 32.
    if (units > NameBts.size()) units = NameBts.size();
    return Utf16ToUtf8(std::span<const uint16_t>(NameBts.data(), units));
}

Result<std::unique_ptr<Ole>> Open(std::shared_ptr<SeekableSource> source, std::string_view,
                                  OpenOptions options) {
    std::array<uint8_t, kHeaderSize> hb{};
    if (auto s = source->Seek(0, Whence::Start); !s) return Fail(s.error());
    source->Read(hb);
    auto ole = std::make_unique<Ole>();
    ole->header = decodeHeader(hb.data());
    const Header& h = ole->header;
    if (h.Id != kSignature || (options.checkByteOrder && h.Byteorder != kByteOrder))
        return Fail(kNotOleText);
    ole->reader = source;

    // A file of 10240 bytes allows 10240 / 512 + 1 + 109 = 130 table sectors; the 131st is
    // refused.
    uint64_t fileSectors = source->Size() / kSectorSize + 1;
    TableReader tables(*source, fileSectors + kHeaderFatSectors);
    auto secID = std::make_shared<SectorTable>();
    auto ssecID = std::make_shared<SectorTable>();

    for (uint32_t i = 0; i < std::min<uint32_t>(h.Cfat, kHeaderFatSectors); ++i)
        if (auto s = tables.appendSector(h.Msat[i], *secID); !s) return Fail(s.error());

    // The DIFAT: sectors of 127 more FAT sector numbers and a link to the next.
    // An end-of-chain entry ends the FAT; any mark as the link (writers use both
    // end-of-chain and free) or a sector outside the file ends the walk.
    bool tablesDone = false;
    std::unordered_set<uint32_t> seen;
    for (uint32_t dif = h.Difstart; dif < kMaxRegularSector && !tablesDone;) {
        // A DIFAT sector holding nothing but free entries uses none of the table budget, so this
        // check is what ends a cycle of such sectors.
        if (!seen.insert(dif).second) return Fail("DIFAT chain loops");
        if (!tables.inFile(dif)) break;
        std::array<uint8_t, kSectorSize> buf{};
        if (auto s = tables.readSector(dif, buf); !s) return Fail(s.error());
        for (size_t i = 0; i < kDifatEntriesPerSector; ++i) {
            uint32_t n = Le32(&buf[4 * i]);
            if (n == kEndOfChain) {
                // The break leaves just the inner loop; the flag stops the outer one, even if the
                // link read below names another sector.
                tablesDone = true;
                break;
            }
            if (n == kFreeSector) continue;
            if (auto s = tables.appendSector(n, *secID); !s) return Fail(s.error());
        }
        dif = Le32(&buf[4 * kDifatEntriesPerSector]);
    }

    // The mini FAT: Csfat sectors chained through the FAT. Each sector is taken
    // once; coming back to one is a loop.
    if (h.Sfatstart < kMaxRegularSector && h.Csfat > 0) {
        std::vector<bool> visited(secID->size(), false);
        uint32_t sec = h.Sfatstart;
        for (uint64_t count = 0; count < h.Csfat;) {
            // A number past the FAT has no mark to set. Its sector is still read, and the walk
            // then ends, by the count or by the error below.
            if (sec < visited.size()) {
                if (visited[sec]) return Fail("mini FAT chain loops");
                visited[sec] = true;
            }
            if (auto s = tables.appendSector(sec, *ssecID); !s) return Fail(s.error());
            // Leaving before the lookup lets the last counted sector have no valid link.
            if (++count >= h.Csfat) break;
            if (sec >= secID->size())
                return Fail(fmt::format("sector {} outside its allocation table", sec));
            sec = (*secID)[sec];
            if (sec >= kMaxRegularSector) break;
        }
    }
    ole->SecID = std::move(secID);
    ole->SSecID = std::move(ssecID);
    return ole;
}

Result<std::vector<File>> Ole::ListDir(size_t limit) {
    Files.clear();
    // The size of 0 does not cut the listing short, as StreamReader::Read stops by the chain and
    // not by its size.
    StreamReader dir(SecID, header.Dirstart, reader, StreamReader::Kind::Regular, 0);
    std::array<uint8_t, kDirEntrySize> buf{};
    while (Files.size() < limit) {
        ReadResult r = dir.Read(buf);
        if (r.state == IoState::End) break;
        if (r.state == IoState::Failed) return Fail(r.error);
        File f = decodeEntry(buf.data());
        if (f.Type == 0) break;
        // Must follow the type test, so that an empty entry with a name size of 0 ends the list
        // instead of failing it.
        if (f.Bsize < kMinNameSize || f.Bsize > kMaxNameSize)
            return Fail(
                fmt::format("directory entry {} has a name size of {}", Files.size(), f.Bsize));
        Files.push_back(f);
    }
    return Files;
}

Result<std::unique_ptr<StreamReader>> Ole::OpenFile(const File& entry, const File* root) const {
    // With a cutoff of 4096, a stream of 4095 bytes is looked up in the mini FAT and one of 4096
    // in the FAT.
    if (entry.Size < header.Sectorcutoff) {
        if (!root) return Fail("small stream without a root entry");
        // One reader of the mini stream serves every small stream: its chain is
        // followed once. Each read of a small stream positions it afresh.
        if (!miniStream_ || miniStreamStart_ != root->Sstart) {
            // Its size is what the mini FAT can address: one table sector of 128 entries covers
            // 128 * 64 = 8192 bytes. Readers opened on an earlier mini stream keep it alive
            // through their own pointer.
            miniStream_ = std::make_shared<StreamReader>(
                SecID, root->Sstart, reader, StreamReader::Kind::Regular,
                static_cast<uint64_t>(kMiniSectorSize) * SSecID->size());
            miniStreamStart_ = root->Sstart;
        }
        return std::make_unique<StreamReader>(SSecID, entry.Sstart, miniStream_,
                                              StreamReader::Kind::Mini, entry.Size);
    }
    return std::make_unique<StreamReader>(SecID, entry.Sstart, reader, StreamReader::Kind::Regular,
                                          entry.Size);
}

// An error return means the stream did not open and take was never called. The span given to take
// points into a buffer that the next piece overwrites, so take must copy what it wants to keep.
Result<Ole::StreamWalk> Ole::WalkStream(
    const File& entry, const File* root, uint64_t limit,
    const std::function<void(std::span<const uint8_t>)>& take) const {
    auto stream = OpenFile(entry, root);
    if (!stream) return Fail(stream.error());
    const uint64_t want = std::min<uint64_t>(entry.Size, limit);
    constexpr size_t kPiece = 64 * 1024;
    // One piece at a time through a buffer that stays in the cache.
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(want, kPiece)));
    StreamWalk walk;
    while (walk.count < want) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, want - walk.count));
        ReadResult r = (*stream)->Read(std::span<uint8_t>(piece.data(), n));
        // Deliver before looking at the state: a failed or ended read may still have stored bytes.
        if (r.count > 0) take(std::span<const uint8_t>(piece.data(), r.count));
        walk.count += r.count;
        if (r.state == IoState::Failed) {
            walk.broken = std::move(r.error);
            break;
        }
        if (r.state == IoState::End) break;
    }
    return walk;
}

// On a broken chain take has already received the bytes before the break, so a caller that gets an
// error must discard what it gathered.
Result<uint64_t> Ole::VisitStream(const File& entry, const File* root, uint64_t limit,
                                  const std::function<void(std::span<const uint8_t>)>& take) const {
    auto walk = WalkStream(entry, root, limit, take);
    if (!walk) return Fail(walk.error());
    if (walk->broken) return Fail(std::move(*walk->broken));
    return walk->count;
}

Result<Ole::BrokenStream> Ole::ReadStreamUpToBreak(const File& entry, const File* root,
                                                   uint64_t limit) const {
    BrokenStream out;
    // Room for the whole stream at once, as far as the file can hold it: no
    // growth copies, and a declared size cannot claim more than the file has;
    // under huge pages, as a fresh page costs more than copying into it.
    const auto room = static_cast<size_t>(std::min<uint64_t>({entry.Size, limit, reader->Size()}));
    out.bytes.reserve(room);
    AdviseHugePages(out.bytes.data(), room);
    PrefaultForWrite(out.bytes.data(), room);
    auto walk = WalkStream(entry, root, limit, [&out](std::span<const uint8_t> piece) {
        out.bytes.insert(out.bytes.end(), piece.begin(), piece.end());
    });
    if (!walk) return Fail(walk.error());
    out.broken = std::move(walk->broken);
    return out;
}

Result<std::vector<uint8_t>> Ole::ReadStream(const File& entry, const File* root,
                                             uint64_t limit) const {
    auto read = ReadStreamUpToBreak(entry, root, limit);
    if (!read) return Fail(read.error());
    if (read->broken) return Fail(std::move(*read->broken));
    // bytes is a member, so without the move it would be copied.
    return std::move(read->bytes);
}

}  // namespace dlp::ole2
