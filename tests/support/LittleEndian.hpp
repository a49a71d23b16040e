#pragma once
// Little-endian integers appended to byte strings, for fixtures built by tests.
#include <cstdint>

namespace dlp::testing {

template <class Bytes>
void AppendLe16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<typename Bytes::value_type>(v & 0xFF));
    b.push_back(static_cast<typename Bytes::value_type>((v >> 8) & 0xFF));
}
template <class Bytes>
void AppendLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<typename Bytes::value_type>((v >> (8 * i)) & 0xFF));
}

}  // namespace dlp::testing
