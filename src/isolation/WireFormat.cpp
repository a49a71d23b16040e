#include "isolation/WireFormat.hpp"

namespace dlp::isolation {

void WireWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>(v >> (8 * i)));
}

void WireWriter::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>(v >> (8 * i)));
}

void WireWriter::Text(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    out_.append(s);
}

bool WireReader::Take(size_t n, std::string_view& out) {
    if (!ok_ || in_.size() < n) {
        ok_ = false;
        return false;
    }
    out = in_.substr(0, n);
    in_.remove_prefix(n);
    return true;
}

uint8_t WireReader::U8() {
    std::string_view b;
    return Take(1, b) ? static_cast<uint8_t>(b[0]) : 0;
}

uint32_t WireReader::U32() {
    std::string_view b;
    if (!Take(4, b)) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
    return v;
}

uint64_t WireReader::U64() {
    std::string_view b;
    if (!Take(8, b)) return 0;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
    return v;
}

std::string WireReader::Text(size_t maxBytes) {
    const uint32_t n = U32();
    if (n > maxBytes) {
        ok_ = false;
        return {};
    }
    std::string_view b;
    return Take(n, b) ? std::string(b) : std::string();
}

}  // namespace dlp::isolation
