/*
 * Parses a gzip header one byte at a time, keeping its state between calls, so the input may be
 * split at any point. Feed checks and counts each byte, and when a field ends it calls Advance,
 * which picks the next field from the flags. Once the header is done, Feed takes no more bytes.
 */
#include "doctotext/compressextractor/GzipHeader.hpp"

#include <zlib.h>

namespace dlp::doctotext::compress {
namespace {

constexpr uint8_t kHeaderCrc = 2, kExtra = 4, kName = 8, kComment = 16;
constexpr uint8_t kReserved = 0xE0;

}  // namespace

// The cases fall through in header order, each testing the flag of a later field. Flags 0x18 lead
// from Fixed to Name, then Comment, then Done; flags 0 lead straight to Done.
void GzipHeader::Advance() {
    switch (field_) {
        case Field::Fixed:
            if (flags_ & kExtra) {
                field_ = Field::ExtraLength;
                need_ = 2;
                return;
            }
            [[fallthrough]];
        case Field::ExtraLength:
        case Field::Extra:
            if (flags_ & kName) {
                field_ = Field::Name;
                return;
            }
            [[fallthrough]];
        case Field::Name:
            if (flags_ & kComment) {
                field_ = Field::Comment;
                return;
            }
            [[fallthrough]];
        case Field::Comment:
            if (flags_ & kHeaderCrc) {
                field_ = Field::Crc;
                need_ = 2;
                return;
            }
            [[fallthrough]];
        default:
            field_ = Field::Done;
    }
}

Result<bool> GzipHeader::Feed(std::string_view& in) {
    while (field_ != Field::Done && !in.empty()) {
        const auto byte = static_cast<uint8_t>(in.front());
        in.remove_prefix(1);
        // The stored CRC covers only the bytes before it, so its own two are left out.
        if (field_ != Field::Crc) crc_ = crc32(crc_, &byte, 1);
        ++read_;
        switch (field_) {
            case Field::Fixed:
                if ((read_ == 1 && byte != 0x1f) || (read_ == 2 && byte != 0x8b))
                    return Fail("gzip: invalid header");
                if (read_ == 3 && byte != 8) return Fail("gzip: unknown compression method");
                if (read_ == 4) {
                    if (byte & kReserved) return Fail("gzip: unknown header flags set");
                    flags_ = byte & (kHeaderCrc | kExtra | kName | kComment);
                }
                if (--need_ == 0) Advance();
                break;
            case Field::ExtraLength:
                // Low byte first: need_ is 2, then 1, giving shifts of 0 and 8. Bytes 0x05 0x01
                // make 261.
                extraLength_ |= uint32_t{byte} << (8 * (2 - need_));
                if (--need_ == 0) {
                    field_ = Field::Extra;
                    need_ = extraLength_;
                    // An empty extra field must be left at once; in Extra, the next byte would
                    // wrap need_ from 0 to its maximum.
                    if (need_ == 0) Advance();
                }
                break;
            case Field::Extra:
                if (--need_ == 0) Advance();
                break;
            case Field::Name:
                if (byte == 0)
                    Advance();
                else if (name_.size() < kMaxName)
                    name_.push_back(static_cast<char>(byte));
                break;
            case Field::Comment:
                if (byte == 0) Advance();
                break;
            case Field::Crc:
                storedCrc_ |= static_cast<uint16_t>(byte << (8 * (2 - need_)));
                if (--need_ == 0) {
                    // The header stores just the low 16 bits of the CRC-32.
                    if (storedCrc_ != (crc_ & 0xFFFF)) return Fail("gzip: header crc mismatch");
                    Advance();
                }
                break;
            case Field::Done:
                break;
        }
    }
    // False means the input ran out first and Feed must be called again with more.
    return field_ == Field::Done;
}

}  // namespace dlp::doctotext::compress
