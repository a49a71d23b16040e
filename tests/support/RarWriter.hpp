#pragma once
// Writes small stored (uncompressed) RAR archives for tests, in the RAR 4 layout
// (marker, archive header, file headers with a CRC16 of each header, end block)
// or the RAR 5.0 layout (signature, vint-coded headers with a CRC32 each). Only
// what the tests need: regular files, directories and Unix symbolic links.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlp::test {

struct RarMember {
    enum Kind { File, Dir, Symlink };
    std::string name;
    std::string data;  // the file's bytes, or a link's target
    Kind kind = File;
};

std::string WriteRar4(const std::vector<RarMember>& members);
std::string WriteRar5(const std::vector<RarMember>& members);

// CRC-32 (IEEE 802.3, as in zip, gzip and RAR).
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

}  // namespace dlp::test
