// The pages of one document read by any number of workers: every page in page order,
// a page that cannot be read as its own failure; and how many workers a document gets.
#include "pdf-engine/ParallelPages.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pdf-engine/OpenPdf.hpp"
#include "support/PdfMaker.hpp"

namespace dlp::engines::pdf {
namespace {

using doctotext::testing::PdfOfPages;
using doctotext::testing::PdfPage;
using doctotext::testing::TextPage;
using doctotext::testing::UndecodablePage;

std::vector<std::string> Words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string PageMarker(int page) {
    return "page-" + std::to_string(page) + "-marker";
}

TEST(ParallelPages, EveryWorkerCountGivesThePagesAndFailuresInPageOrder) {
    // Undecodable pages 10 and 41, blank pages 21 and 51 (no error: kept as blank).
    std::vector<PdfPage> pages;
    for (int i = 1; i <= 64; ++i)
        pages.push_back(i == 10 || i == 41   ? UndecodablePage()
                        : i == 21 || i == 51 ? PdfPage{}
                                             : TextPage(PageMarker(i)));
    const std::string bytes = PdfOfPages(pages);
    auto doc = OpenPdf(bytes);
    ASSERT_TRUE(doc) << doc.error().message;
    for (unsigned workers : {1u, 2u, 3u, 8u, 64u, 100u}) {
        const auto texts = ReadPages(bytes, **doc, workers);
        ASSERT_EQ(texts.size(), 64u) << workers;
        for (int i = 1; i <= 64; ++i) {
            const auto& t = texts[static_cast<size_t>(i - 1)];
            if (i == 10 || i == 41) {
                ASSERT_FALSE(t) << workers << " workers, page " << i;
                EXPECT_TRUE(t.error().message.starts_with("page " + std::to_string(i) + ": "))
                    << t.error().message;
            } else {
                ASSERT_TRUE(t) << workers << " workers, page " << i << ": " << t.error().message;
                const auto expected = i == 21 || i == 51 ? std::vector<std::string>{}
                                                         : std::vector<std::string>{PageMarker(i)};
                EXPECT_EQ(Words(*t), expected) << workers << " workers, page " << i;
            }
        }
    }
}

TEST(ParallelPages, WorkersPerCoreAndPages) {
    const struct {
        int pages;
        unsigned cores, workers;
    } cases[] = {
        {0, 4, 1},
        {-3, 4, 1},
        {kMinPagesPerWorker * 2 - 1, 4, 1},
        {kMinPagesPerWorker * 2, 4, 2},
        {kMinPagesPerWorker * 100, 4, 4},
        {kMinPagesPerWorker * 100, 1, 1},
        {kMinPagesPerWorker * 100, 0, 1},  // the core count is unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageWorkers(c.pages, c.cores), c.workers) << c.pages << " " << c.cores;
}

}  // namespace
}  // namespace dlp::engines::pdf
