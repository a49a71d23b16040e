#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>

#include "doctotext/docextractor/DocHtml.hpp"
#include "doctotext/docextractor/html/CharacterReference.hpp"

namespace dlp::doctotext::html {
namespace {

std::string Repeat(std::string_view s, size_t times) {
    std::string out;
    out.reserve(s.size() * times);
    for (size_t i = 0; i < times; ++i) out.append(s);
    return out;
}

TEST(CharacterReference, LongestNameWins) {
    const struct {
        const char* input;
        const char* decoded;
        size_t consumed;
    } cases[] = {
        {"&notin; x", "\xE2\x88\x89", 7},
        {"&notit;", "\xC2\xAC", 4},  // "not" without ';' is the longest name here
        {"&not", "\xC2\xAC", 4},
        {"&no", "&", 1},
        {"&amp", "&", 4},
        {"&AMP;x", "&", 5},
        {"&AElig;", "\xC3\x86", 7},                                 // first row of the table
        {"&zwnj;", "\xE2\x80\x8C", 6},                              // last row
        {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3", 33},  // longest name
        {"&CounterClockwiseContourIntegralX", "&", 1},
        {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", "&", 1},
        {"&;", "&", 1},
        {"&", "&", 1},
        {"&#x41;", "A", 6},
        {"&#65", "A", 4},
        {"&#x;", "&", 1},
        {"&#128;", "\xE2\x82\xAC", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string out = "<";
        EXPECT_EQ(DecodeCharacterReference(c.input, 0, out), c.consumed);
        EXPECT_EQ(out, std::string("<") + c.decoded);
    }
}

// Documents of 16 MiB made of shapes that would cost a scan to the end of the
// document per text run: read once, each takes well under a second of CPU, while
// such a scan does not finish the first in a minute. Each runs in a child that the
// kernel ends after 60 s of CPU.
TEST(HtmlTokenizer, ShortRunsAreReadOnce) {
    constexpr size_t kMiB = size_t{1} << 20;
    const struct {
        const char* what;
        std::string html;
        std::string text;
    } cases[] = {
        {"short runs between tags", Repeat("<b>x</b>", 2 * kMiB), Repeat("x", 2 * kMiB)},
        {"references that are no names", Repeat("&a", 8 * kMiB), Repeat("&a", 8 * kMiB)},
        {"references between tags", Repeat("<i>&lt;</i>", 16 * kMiB / 11),
         Repeat("<", 16 * kMiB / 11)},
        {"paragraphs", Repeat("<p>x</p>", 2 * kMiB),
         [] {
             std::string t = Repeat("x ", 2 * kMiB);
             t.pop_back();
             return t;
         }()},
        {"end tags inside a title", "<title>" + Repeat("</b>&amp;", 2 * kMiB) + "</title>",
         Repeat("</b>&", 2 * kMiB)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                rlimit cpu{};
                cpu.rlim_cur = cpu.rlim_max = 60;
                ::setrlimit(RLIMIT_CPU, &cpu);
                std::_Exit(HtmlText(c.html) == c.text ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace dlp::doctotext::html
