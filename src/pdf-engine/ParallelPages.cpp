#include "pdf-engine/ParallelPages.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "pdf-engine/OpenPdf.hpp"
#include "pdf-engine/PageText.hpp"

namespace dlp::engines::pdf {

unsigned PageWorkers(int pages, unsigned cores) {
    const unsigned byPages = pages > 0 ? static_cast<unsigned>(pages / kMinPagesPerWorker) : 0;
    return std::max(1u, std::min(cores, byPages));
}

std::vector<Result<std::string>> ReadPages(std::string_view bytes, const poppler::document& doc,
                                           unsigned workers) {
    const size_t pages = static_cast<size_t>(std::max(doc.pages(), 0));
    workers = std::max(1u, workers);
    // Each worker writes only the slots of its own pages.
    std::vector<std::optional<Result<std::string>>> slots(pages);
    const auto readShare = [&slots, pages, workers](const poppler::document& d, unsigned w) {
        for (size_t i = w; i < pages; i += workers) slots[i] = PageText(d, static_cast<int>(i));
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers - 1);
        for (unsigned w = 1; w < workers; ++w) {
            try {
                threads.emplace_back([bytes, w, &readShare] {
                    try {
                        if (auto own = OpenPdf(bytes)) readShare(**own, w);
                    } catch (...) {
                        // The slots left empty are read by the calling thread below.
                    }
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        readShare(doc, 0);
    }
    std::vector<Result<std::string>> texts;
    texts.reserve(pages);
    for (size_t i = 0; i < pages; ++i)
        texts.push_back(slots[i] ? std::move(*slots[i]) : PageText(doc, static_cast<int>(i)));
    return texts;
}

}  // namespace dlp::engines::pdf
