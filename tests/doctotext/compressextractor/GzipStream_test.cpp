/*
 * Checks that a gzip stream gives back its input's data and name, and the expected error for cut
 * or damaged input, however the compressed bytes are split into reads. Inputs are compressed in
 * memory and some are then altered. ReadAll feeds each one through a Trickle and folds what comes
 * back into an Outcome, which the loop at the end compares with the table row.
 */
#include "doctotext/compressextractor/GzipStream.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/ArchiveMaker.hpp"
#include "support/SourceRead.hpp"

namespace dlp::doctotext::compress {
namespace {

// A gzip member with every optional header field zlib can write.
std::string GzipWithFullHeader(const std::string& data, std::string name) {
    std::string extra = "AB\x04\x00xyzw", comment = "a comment";
    // The header takes non-const pointers into these strings, so they must stay alive and
    // unchanged until Gzip returns; name is a by-value parameter for that reason.
    gz_header h{};
    h.extra = reinterpret_cast<Bytef*>(extra.data());
    h.extra_len = static_cast<uInt>(extra.size());
    h.name = reinterpret_cast<Bytef*>(name.data());
    h.comment = reinterpret_cast<Bytef*>(comment.data());
    h.hcrc = 1;
    return testing::Gzip(data, &h);
}

// Hands out at most `step` bytes per read near either end, so that headers and
// trailers straddle reads, and large reads in between.
class Trickle final : public ByteSource {
  public:
    Trickle(std::string_view bytes, size_t step) : rest_(bytes), step_(step) {}
    Result<size_t> Read(char* dst, size_t n) override {
        constexpr size_t kEnds = 64;
        const bool nearEnd = offset_ < kEnds || rest_.size() < 2 * kEnds;
        // With step 3, offset 66, n 4096 and 1000 bytes left, this gives 936 and leaves 64, which
        // then go out 3 at a time. Empty input gives 0, the end of the stream.
        const size_t k = std::min({n, nearEnd ? step_ : rest_.size() - kEnds, rest_.size()});
        std::copy_n(rest_.data(), k, dst);
        rest_.remove_prefix(k);
        offset_ += k;
        return k;
    }

  private:
    // A view, not a copy: the bytes must outlive the reader.
    std::string_view rest_;
    size_t step_;
    size_t offset_ = 0;
};

struct Outcome {
    std::string name, data, error;  // error: of the open, or of the read that failed
};

Outcome ReadAll(std::string_view gz, size_t step) {
    Trickle in(gz, step);
    Outcome o;
    auto s = GzipStream::Open(in);
    if (!s) {
        o.error = "open: " + s.error().message;
        return o;
    }
    // Taken before any data is read, so it is the first member's name: "three members" expects
    // none although its second member is named "e".
    o.name = (*s)->Name();
    dlp::testing::SourceRead r = dlp::testing::ReadSource(**s, 777);
    o.data = std::move(r.bytes);
    o.error = std::move(r.error);
    return o;
}

TEST(GzipStream, MembersHeadersAndDamage) {
    // The run of one letter deflates to very little; the fixed-seed random bytes hardly shrink, so
    // gz is long enough for large middle reads and its midpoint lies in deflate data.
    const std::string text(300000, 'a'), random = [] {
        std::string r;
        uint32_t x = 7;
        for (int i = 0; i < 200000; ++i)
            r.push_back(static_cast<char>((x = x * 1103515245 + 12345) >> 24));
        return r;
    }();
    const std::string gz = testing::Gzip(random, "r.bin");
    std::string badCrc = gz;
    // The trailer is a 4-byte CRC, then a 4-byte length; the sixth byte from the end belongs to
    // the CRC.
    badCrc[badCrc.size() - 6] ^= 1;
    std::string badData = gz;
    badData[gz.size() / 2] ^= 0x55;
    const std::string longName(5000, 'n');
    const struct {
        const char* what;
        std::string gz, name, data;
        const char* error;  // "": none; else a prefix of the message
    } cases[] = {
        {"one member", gz, "r.bin", random, ""},
        {"no name", testing::Gzip("x"), "", "x", ""},
        {"every header field", GzipWithFullHeader(text, "f.txt"), "f.txt", text, ""},
        {"a name longer than kept", testing::Gzip("y", longName), longName.substr(0, 4095), "y",
         ""},
        {"three members", testing::Gzip("one ") + testing::Gzip("", "e") + testing::Gzip(text), "",
         "one " + text, ""},
        {"nothing", "", "", "", "open: EOF"},
        {"header cut", gz.substr(0, 6), "", "", "open: unexpected EOF"},
        {"not gzip", "plain text here", "", "", "open: gzip: invalid header"},
        {"data cut", gz.substr(0, gz.size() / 2), "r.bin", "", "unexpected EOF"},
        {"trailer cut", gz.substr(0, gz.size() - 3), "r.bin", "", "unexpected EOF"},
        {"crc wrong", badCrc, "r.bin", "", "gzip: incorrect data check"},
        {"data damaged", badData, "r.bin", "", "gzip: "},
        // What follows the last member without the gzip magic is ignored, as gunzip does
        // (tape and dd padding, garbage); a damaged member after it is not.
        {"garbage after a member", gz + "garbage!", "r.bin", random, ""},
        {"zeros after a member", gz + std::string(70000, '\0'), "r.bin", random, ""},
        {"a damaged header after a member", gz + "\x1F\x8B\x07\0", "r.bin", "", "gzip: "},
    };
    for (const auto& c : cases) {
        // The last step exceeds every input, so only the caller's buffer size and the held-back
        // tail limit those reads.
        for (size_t step : {size_t{1}, size_t{3}, size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(step));
            const Outcome o = ReadAll(c.gz, step);
            if (*c.error == '\0') {
                EXPECT_EQ(o.error, "");
                EXPECT_EQ(o.name, c.name);
                // Compared inside EXPECT_TRUE so that a failure prints a size, not the whole data.
                EXPECT_TRUE(o.data == c.data) << o.data.size() << " bytes";
            } else {
                EXPECT_TRUE(o.error.starts_with(c.error)) << o.error;
                // A failed open leaves the name unset; later errors must still come with it.
                if (!o.error.starts_with("open")) {
                    EXPECT_EQ(o.name, c.name);
                }
            }
        }
    }
}

}  // namespace
}  // namespace dlp::doctotext::compress
