#include "common/ReadAhead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace dlp {
namespace {

// Gives its bytes in reads of a varying size, then fails if told to, and counts reads.
class Trickle final : public ByteSource {
  public:
    Trickle(std::string bytes, bool failAtEnd) : bytes_(std::move(bytes)), fail_(failAtEnd) {}
    Result<size_t> Read(char* dst, size_t n) override {
        ++reads;
        if (at_ == bytes_.size()) {
            if (fail_) return Fail("broken stream", 5);
            return size_t{0};
        }
        const size_t k = std::min({n, bytes_.size() - at_, size_t{1} + (at_ * 7919) % 300000});
        bytes_.copy(dst, k, at_);
        at_ += k;
        return k;
    }
    std::atomic<int> reads{0};

  private:
    std::string bytes_;
    size_t at_ = 0;
    bool fail_;
};

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + i / 977);
    return s;
}

TEST(ReadAhead, BytesInOrderThenTheEndOrTheError) {
    const std::string bytes = Pattern(9u << 20);
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        Trickle inner(bytes, fail);
        ReadAhead ahead(inner);
        std::string got;
        char buf[65537];
        Result<size_t> r = size_t{0};
        while ((r = ahead.Read(buf, sizeof buf)) && *r > 0) got.append(buf, *r);
        EXPECT_EQ(got, bytes);
        if (fail) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, "broken stream");
            EXPECT_FALSE(ahead.Read(buf, sizeof buf));  // and again
        } else {
            ASSERT_TRUE(r);
            EXPECT_EQ(ahead.Read(buf, sizeof buf).value_or(1), 0u);
        }
    }
}

// Left after a few bytes, it stops reading ahead within its few chunks and ends.
TEST(ReadAhead, LeftEarlyReadsLittleAndEnds) {
    Trickle inner(Pattern(64u << 20), false);
    {
        ReadAhead ahead(inner);
        char buf[16];
        ASSERT_GT(ahead.Read(buf, sizeof buf).value_or(0), 0u);
    }
    // The chunks it may hold (4 MiB) and the one being filled, in reads of 150,000 bytes
    // on average: some 35 reads of the 450 the whole source takes.
    EXPECT_LT(inner.reads.load(), 60);
}

}  // namespace
}  // namespace dlp
