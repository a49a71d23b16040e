#include "doc-parse/QuickPath.hpp"

#include <algorithm>
#include <array>

#include "ole2/LittleEndian.hpp"
#include "ole2/Utf16.hpp"

namespace dlp::docparse {

using ole2::Le16;
using ole2::Le32;

Status isValidOLE(Bytes data) {
    static constexpr std::array<uint8_t, 8> sig = {0xD0, 0xCF, 0x11, 0xE0,
                                                   0xA1, 0xB1, 0x1A, 0xE1};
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
        ole2::AppendUtf8(out, u);
    }
    return out;
}

}  // namespace dlp::docparse
