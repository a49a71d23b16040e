#pragma once
// The page texts of one document, read by several workers at once. Poppler
// documents are not thread-safe, so every worker beyond the calling thread opens
// its own document over the same bytes; the pages are dealt out in turn (page i to
// worker i mod n), which spreads heavy pages evenly.
#include <poppler-document.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/Error.hpp"

namespace dlp::engines::pdf {

// A worker opens and parses its own copy of the document, so it must have enough
// pages to repay that.
inline constexpr int kMinPagesPerWorker = 8;

// One worker per core, as long as each gets kMinPagesPerWorker pages; at least one.
unsigned PageWorkers(int pages, unsigned cores);

// PageText of every page of doc, in page order. Worker 0 is the calling thread
// reading doc; one worker starts no thread. Pages of a worker whose thread or
// document could not be made are read by the calling thread afterwards.
// bytes are those doc was opened from.
std::vector<Result<std::string>> ReadPages(std::string_view bytes, const poppler::document& doc,
                                           unsigned workers);

}  // namespace dlp::engines::pdf
