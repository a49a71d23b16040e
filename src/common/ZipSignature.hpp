#pragma once
// The signatures that open the records of a ZIP file, as their bytes stand in the
// file, and the test for a file that starts as a ZIP file does.
#include <cstdint>
#include <string_view>

namespace dlp {

// A member's local header: the first bytes of any non-empty ZIP file.
inline constexpr std::string_view kZipLocalHeaderSignature{"PK\x03\x04", 4};
// The end of the central directory: the first bytes of an empty ZIP file.
inline constexpr std::string_view kZipEndSignature{"PK\x05\x06", 4};

// A signature as the little-endian number a record reader compares.
constexpr uint32_t ZipSignatureValue(std::string_view signature) {
    return static_cast<uint32_t>(static_cast<uint8_t>(signature[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(signature[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(signature[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(signature[3])) << 24;
}

// Whether bytes start as a ZIP file: a local header, or an empty archive's end record.
constexpr bool LooksLikeZip(std::string_view bytes) {
    return bytes.starts_with(kZipLocalHeaderSignature) || bytes.starts_with(kZipEndSignature);
}

}  // namespace dlp
