#pragma once
// Builds MO catalogue bytes for tests, in either byte order: the header, the two
// descriptor tables right after it, then the strings; or, with tablesAtEnd, the
// strings first and the two tables last.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dlp::test {

inline void putU32(std::string& out, size_t at, uint32_t v, bool big) {
    char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(big ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
    out.replace(at, 4, b, 4);
}

inline std::string BuildMO(const std::vector<std::pair<std::string, std::string>>& entries,
                           bool big = false, bool tablesAtEnd = false) {
    const size_t n = entries.size();
    size_t strings = 0;
    for (const auto& [id, tr] : entries) strings += id.size() + tr.size() + 2;
    const size_t origTable = tablesAtEnd ? 28 + strings : 28;
    const size_t transTable = origTable + 8 * n;
    std::string out(28, '\0');
    if (!tablesAtEnd) out.resize(28 + 16 * n);
    std::string tables(16 * n, '\0');
    putU32(out, 0, 0x950412de, big);
    putU32(out, 8, static_cast<uint32_t>(n), big);
    putU32(out, 12, static_cast<uint32_t>(origTable), big);
    putU32(out, 16, static_cast<uint32_t>(transTable), big);
    putU32(out, 24, static_cast<uint32_t>(out.size()), big);  // empty hash table
    // Descriptors are written into tables (index 0 = first orig descriptor).
    auto addString = [&](size_t descriptor, const std::string& s) {
        putU32(tables, descriptor, static_cast<uint32_t>(s.size()), big);
        putU32(tables, descriptor + 4, static_cast<uint32_t>(out.size()), big);
        out += s;
        out += '\0';
    };
    for (size_t i = 0; i < n; ++i) addString(8 * i, entries[i].first);
    for (size_t i = 0; i < n; ++i) addString(8 * n + 8 * i, entries[i].second);
    if (tablesAtEnd)
        out += tables;
    else
        out.replace(28, tables.size(), tables);
    return out;
}

}  // namespace dlp::test
