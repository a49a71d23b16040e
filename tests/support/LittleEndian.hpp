/*
 * Converts between integers and bytes, lowest byte first, on any host; the 32-bit reads and writes
 * go through the 16-bit ones, and no offset is checked, so callers must keep the whole field
 * inside the string.
 */
#pragma once
// Little-endian integers appended to byte strings, read from them and written over
// them, for fixtures built or damaged by tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dlp::testing {

template <class Bytes>
void AppendLe16(Bytes& b, uint32_t v) {
    // Bits above the low 16 are dropped: 0x12345 appends 45 23.
    b.push_back(static_cast<typename Bytes::value_type>(v & 0xFF));
    b.push_back(static_cast<typename Bytes::value_type>((v >> 8) & 0xFF));
}
template <class Bytes>
void AppendLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<typename Bytes::value_type>((v >> (8 * i)) & 0xFF));
}

inline uint16_t Le16At(std::string_view s, size_t at) {
    // Without the uint8_t casts a signed char such as 0xFF would spread its sign over the upper
    // bits.
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1])
                                                                   << 8);
}
inline uint32_t Le32At(std::string_view s, size_t at) {
    return Le16At(s, at) | static_cast<uint32_t>(Le16At(s, at + 2)) << 16;
}
inline void PutLe16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}
inline void PutLe32(std::string& s, size_t at, uint32_t v) {
    PutLe16(s, at, static_cast<uint16_t>(v));
    PutLe16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace dlp::testing
