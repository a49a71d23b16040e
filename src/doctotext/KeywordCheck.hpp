#pragma once
// The keyword check of one file, as the burn check and dlp-extract run it: the
// file's text is extracted in pieces and searched as it arrives, and the answer is a
// verdict: the keyword found and where, clean, or not checked whole and why.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "doctotext/DocToText.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"

namespace dlp::doctotext {

struct KeywordVerdict {
    enum class Kind { Hit, Clean, NotCheckedWhole };
    Kind kind = Kind::Clean;
    std::string keyword;  // Hit: the keyword as the list writes it
    std::string where;    // Hit: the member it was found in (empty: the file itself)
    // Not checked whole: what was not read, and why (a hit may have them too).
    std::vector<UnreadPart> unread;
    size_t unreadOmitted = 0;
    std::string mimeType;  // what identification reported
    std::string elapsed;   // duration text of the extraction

    // "keyword KW in a.zip/b.txt", "clean", or "not checked whole: REASON; REASON".
    std::string Describe() const;
    // The reasons alone, joined by "; " (with "and N more" past the kept parts).
    std::string UnreadReasons() const;
};

// Called with each piece of text as it is searched (the daemon keeps the start of
// the text for its log).
using PieceObserver = std::function<void(std::string_view piece)>;

// Extracts and searches the file. The search stops at the first keyword of the list
// (nothing later can change the answer) or when options.cancelled turns true.
KeywordVerdict CheckFileForKeywords(std::string_view path, int64_t size,
                                    const KeywordMatcher& matcher,
                                    const ExtractionOptions& options = {},
                                    const PieceObserver& observe = {});

// The same for a file the caller has open as fd (see
// ExtractTextFromDescriptorInPieces: no path is opened, the offset does not matter,
// name only names the file).
KeywordVerdict CheckDescriptorForKeywords(int fd, std::string_view name, int64_t size,
                                          const KeywordMatcher& matcher,
                                          const ExtractionOptions& options = {},
                                          const PieceObserver& observe = {});

}  // namespace dlp::doctotext
