#pragma once
// What content identification reports: a MIME type string and the usual extension
// of that type with its leading dot (empty when the type has none).
#include <cstdint>
#include <string>
#include <string_view>

namespace dlp::doctotext {

struct SniffResult {
    std::string mimeType;
    std::string extension;
};

// Bytes read from the start of content to identify it.
inline constexpr size_t kSniffWindow = 3072;

namespace sniff {
// Little-endian reads; callers check bounds first.
inline uint32_t U16(std::string_view s, size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
inline uint32_t U32(std::string_view s, size_t at) {
    return U16(s, at) | U16(s, at + 2) << 16;
}
inline bool HasAt(std::string_view s, size_t at, std::string_view magic) {
    return s.size() >= at && s.size() - at >= magic.size() && s.substr(at, magic.size()) == magic;
}
}  // namespace sniff

}  // namespace dlp::doctotext
