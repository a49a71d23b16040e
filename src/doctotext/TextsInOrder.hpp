#pragma once
// The texts of several files, extracted a few at a time and handed over in the order
// of the list: a command that prints them (dlp-extract FILE...) keeps the cores busy
// across the end of one document and the start of the next, a small file's turn no
// longer waits for a large one's last page, and what it prints is what extracting
// them one after another prints.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

// Receives file `index`'s result; answering false stops the run: no file is started
// after that and no further result is handed over (the files already in flight are
// read to their end and dropped).
using OrderedTextHandler = std::function<bool(size_t index, TextResult&& result)>;

// At most this many files are extracted at once whatever the cores, which bounds the
// text held: each file's text is held until its turn comes.
inline constexpr size_t kMaxFilesInFlight = 4;

// The number of files extracted at once: one per usable core (UsableCores), at most
// kMaxFilesInFlight; one while the debug print switch is on, so that every file's
// diagnostics come before its text, as they are printed.
size_t FilesInFlight();

// ExtractTextFromFile of each path (its size as stat gives it when the file is
// started, 0 when it cannot), onText called with each result in list order, on the
// calling thread. Up to `inFlight` files (0: FilesInFlight()) are extracted at once
// on threads this call starts and joins before it returns; file i + inFlight starts
// only once file i was handed over. What an extraction throws is thrown here when
// that file's turn comes (the files after it are not handed over). With one in
// flight, or when no thread can be started, the files are extracted on the calling
// thread, one after another.
void ExtractTextsInOrder(const std::vector<std::string>& paths, const OrderedTextHandler& onText,
                         size_t inFlight = 0);

}  // namespace dlp::doctotext
