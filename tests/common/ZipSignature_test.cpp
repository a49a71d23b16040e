/*
 * Checks that the ZIP signature constants read as little-endian numbers and that LooksLikeZip
 * wants a whole signature at the very start.
 */
#include "common/ZipSignature.hpp"

#include <gtest/gtest.h>

namespace dlp {
namespace {

TEST(ZipSignature, NumbersAreTheLittleEndianReadingOfTheBytes) {
    // The values the ZIP format's description gives.
    static_assert(ZipSignatureValue(kZipLocalHeaderSignature) == 0x04034b50);
    // The bytes 50 4B 05 06, lowest first, make 0x06054b50; a mismatch stops the build.
    static_assert(ZipSignatureValue(kZipEndSignature) == 0x06054b50);
    EXPECT_EQ(kZipLocalHeaderSignature.size(), 4u);
    EXPECT_EQ(kZipEndSignature.size(), 4u);
}

TEST(ZipSignature, ZipFilesStartWithALocalHeaderOrAnEmptyArchivesEndRecord) {
    const struct {
        // Rows with zero bytes give their length, since a plain literal would end at the first
        // zero.
        std::string_view bytes;
        bool zip;
    } cases[] = {
        {std::string_view("PK\x03\x04\x14\x00", 6), true},
        {std::string_view("PK\x05\x06\x00\x00", 6), true},
        {std::string_view("PK\x01\x02", 4), false},  // a central directory entry
        {"PK\x03", false},                           // cut short
        {"", false},
        {std::string_view("xPK\x03\x04", 5), false},  // not at the start
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeZip(c.bytes), c.zip) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace dlp
