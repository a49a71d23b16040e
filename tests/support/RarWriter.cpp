/*
 * Builds each archive in memory as one string: signature, main header, one header per member in
 * the order given, an end block. The RAR 4 and RAR 5 writers assemble a block's fields first and
 * then pass them to Block4 or Block5, which add the size and checksum, so fields must be complete
 * before that call. Member data follows its header outside the header checksum and has a CRC-32 of
 * its own. Times are fixed, so equal members give equal bytes.
 */
#include "RarWriter.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "support/LittleEndian.hpp"

namespace dlp::test {
namespace {

constexpr uint32_t kUnixFile = 0100644;
constexpr uint32_t kUnixDir = 040755;
constexpr uint32_t kUnixLink = 0120777;
constexpr uint32_t kMtime = 1700000000;  // 2023-11-14
// The day and hour of kMtime in packed DOS form: years since 1980 (43 is 2023), month, day and
// hour 22, with minutes and seconds left at zero.
constexpr uint32_t kDosTime = (43u << 25) | (11u << 21) | (14u << 16) | (22u << 11);

using dlp::testing::AppendLe16;
using dlp::testing::AppendLe32;
// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02. The
// loop tests at its end so that 0 still writes one byte.
void PutVint(std::string& s, uint64_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        s.push_back(static_cast<char>(b));
    } while (v);
}

uint32_t ModeOf(const RarMember& m) {
    return m.kind == RarMember::Dir       ? kUnixDir
           : m.kind == RarMember::Symlink ? kUnixLink
                                          : kUnixFile;
}

// RAR 4: HEAD_CRC is the low 16 bits of the CRC-32 of the header from HEAD_TYPE on.
std::string Block4(uint8_t type, uint16_t flags, const std::string& fields) {
    std::string body;
    body.push_back(static_cast<char>(type));
    AppendLe16(body, flags);
    // The size counts the whole header, including the two CRC bytes put in front later: the main
    // header's 6 field bytes give 13.
    AppendLe16(body, static_cast<uint32_t>(2 + 1 + 2 + 2 + fields.size()));
    body += fields;
    std::string out;
    AppendLe16(out, Crc32(body) & 0xFFFF);
    return out + body;
}

// RAR 5: CRC-32 of (header size, header); the size counts from the type on.
std::string Block5(const std::string& header) {
    std::string sized;
    // The size precedes the checksum because the CRC covers it too: the main header 01 00 00
    // becomes 03 01 00 00, then gets four CRC bytes in front.
    PutVint(sized, header.size());
    sized += header;
    std::string out;
    AppendLe32(out, Crc32(sized));
    return out + sized;
}

}  // namespace

// The inversions on entry and exit cancel between calls, so a finished CRC can be passed back in
// to continue: Crc32(b, Crc32(a)) equals the CRC of a followed by b. Empty input returns crc
// unchanged.
uint32_t Crc32(std::string_view bytes, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // One step per bit, lowest first: entry 128 shifts down to 1 in seven steps, and the
            // eighth makes it 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string WriteRar4(const std::vector<RarMember>& members) {
    constexpr uint8_t kMainHead = 0x73, kFileHead = 0x74, kEndArc = 0x7B;
    constexpr uint16_t kLongBlock = 0x8000, kDirectory = 0x00E0, kEndFlags = 0x4000;
    constexpr uint8_t kHostUnix = 3, kVersion = 29, kStore = 0x30;
    // The explicit length keeps the final zero byte, which would otherwise end the literal.
    std::string out("Rar!\x1A\x07\x00", 7);
    out += Block4(kMainHead, 0, std::string(6, '\0'));
    for (const RarMember& m : members) {
        // Data set on a directory is ignored. A link keeps its target here as ordinary stored
        // data, unlike in RAR 5.
        const std::string& data = m.kind == RarMember::Dir ? std::string() : m.data;
        std::string f;
        AppendLe32(f, static_cast<uint32_t>(data.size()));  // PACK_SIZE
        AppendLe32(f, static_cast<uint32_t>(data.size()));  // UNP_SIZE
        f.push_back(static_cast<char>(kHostUnix));
        AppendLe32(f, Crc32(data));
        AppendLe32(f, kDosTime);
        f.push_back(static_cast<char>(kVersion));
        f.push_back(static_cast<char>(kStore));
        AppendLe16(f, static_cast<uint32_t>(m.name.size()));
        AppendLe32(f, ModeOf(m));
        f += m.name;
        const uint16_t flags = kLongBlock | (m.kind == RarMember::Dir ? kDirectory : 0);
        out += Block4(kFileHead, flags, f);
        out += data;
    }
    out += Block4(kEndArc, kEndFlags, "");
    return out;
}

std::string WriteRar5(const std::vector<RarMember>& members) {
    constexpr uint64_t kMain = 1, kFile = 2, kEnd = 5;
    constexpr uint64_t kHasExtra = 0x0001, kHasData = 0x0002;
    constexpr uint64_t kFileIsDir = 0x0001, kFileMtime = 0x0002, kFileCrc = 0x0004;
    constexpr uint64_t kHostUnix = 1, kRedirection = 5, kUnixSymlink = 1;
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    std::string main;
    PutVint(main, kMain);
    PutVint(main, 0);  // header flags
    PutVint(main, 0);  // archive flags
    out += Block5(main);
    for (const RarMember& m : members) {
        const bool file = m.kind == RarMember::File;
        std::string extra;
        // The target goes into an extra record whose size leaves out its own vint: for "a.txt" the
        // record is 4 + 5 = 9 bytes and the extra area 10.
        if (m.kind == RarMember::Symlink) {
            std::string record;
            PutVint(record, kRedirection);
            PutVint(record, kUnixSymlink);
            PutVint(record, 0);  // flags
            PutVint(record, m.data.size());
            record += m.data;
            PutVint(extra, record.size());
            extra += record;
        }
        std::string h;
        PutVint(h, kFile);
        // Every file header has a data area, empty for directories and links.
        PutVint(h, (extra.empty() ? 0 : kHasExtra) | kHasData);
        if (!extra.empty()) PutVint(h, extra.size());
        PutVint(h, file ? m.data.size() : 0);
        PutVint(h,
                kFileMtime | (file ? kFileCrc : 0) | (m.kind == RarMember::Dir ? kFileIsDir : 0));
        PutVint(h, file ? m.data.size() : 0);  // unpacked size
        PutVint(h, ModeOf(m));                 // attributes
        AppendLe32(h, kMtime);
        // Present exactly when kFileCrc is set above; a mismatch would shift every later field.
        if (file) AppendLe32(h, Crc32(m.data));
        PutVint(h, 0);  // compression: version 0, stored, smallest window
        PutVint(h, kHostUnix);
        PutVint(h, m.name.size());
        h += m.name;
        h += extra;
        out += Block5(h);
        if (file) out += m.data;
    }
    std::string end;
    PutVint(end, kEnd);
    PutVint(end, 0);
    PutVint(end, 0);
    out += Block5(end);
    return out;
}

}  // namespace dlp::test
