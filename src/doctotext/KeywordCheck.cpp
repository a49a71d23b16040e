/*
 * Searches a file's text while it is still being extracted and turns the outcome into a verdict.
 * Both public functions go through one shared routine and differ only in the extraction they pass
 * to it. That routine feeds the arriving pieces to a scan, whose state decides whether the
 * extraction goes on, then combines the scan's answer with what was left unread.
 */
#include "doctotext/KeywordCheck.hpp"

namespace dlp::doctotext {

std::string KeywordVerdict::UnreadReasons() const {
    std::string out;
    for (const UnreadPart& part : unread) {
        if (!out.empty()) out += "; ";
        out += part.Describe();
    }
    // With parts A and B kept and 3 omitted, the text is "A; B; and 3 more".
    if (unreadOmitted > 0) out += "; and " + std::to_string(unreadOmitted) + " more";
    return out;
}

std::string KeywordVerdict::Describe() const {
    switch (kind) {
        case Kind::Hit:
            return "keyword " + keyword + (where.empty() ? "" : " in " + where);
        case Kind::Clean:
            return "clean";
        case Kind::NotCheckedWhole:
            return "not checked whole: " + UnreadReasons();
    }
    return {};
}

namespace {

// The check over one extraction in pieces: extract(onPiece) runs it.
template <class Extract>
KeywordVerdict Check(const KeywordMatcher& matcher, const PieceObserver& observe,
                     Extract&& extract) {
    KeywordVerdict verdict;
    KeywordScan scan(matcher);
    std::optional<size_t> found;
    const TextPieceHandler onPiece = [&](std::string_view piece, std::string_view where) {
        // The observer runs before the search, so it also gets the piece that ends it.
        if (observe) observe(piece);
        scan.Feed(piece);
        // A keyword earlier in the list may still come later: where belongs to the
        // keyword that stands when the search ends.
        if (auto now = scan.Found(); now != found) {
            // Later pieces that leave the standing keyword unchanged do not touch where, so it
            // keeps naming the place that keyword was first found.
            found = now;
            verdict.where = where;
        }
        return !scan.Settled();
    };
    StreamedExtraction extraction = extract(onPiece);
    // Asked before the moves below take fields out of extraction, since the answer may depend on
    // them.
    const bool complete = extraction.Complete();
    verdict.mimeType = std::move(extraction.mimeType);
    verdict.elapsed = std::move(extraction.elapsed);
    verdict.unread = std::move(extraction.unread);
    verdict.unreadOmitted = extraction.unreadOmitted;
    // A hit outranks an incomplete extraction: unread may be filled, yet the kind is still Hit.
    if (found) {
        verdict.kind = KeywordVerdict::Kind::Hit;
        verdict.keyword = matcher.Keyword(*found);
    } else {
        verdict.where.clear();
        verdict.kind =
            complete ? KeywordVerdict::Kind::Clean : KeywordVerdict::Kind::NotCheckedWhole;
    }
    return verdict;
}

}  // namespace

KeywordVerdict CheckFileForKeywords(std::string_view path, int64_t size,
                                    const KeywordMatcher& matcher, const ExtractionOptions& options,
                                    const PieceObserver& observe) {
    return Check(matcher, observe, [&](const TextPieceHandler& onPiece) {
        return ExtractTextFromFileInPieces(path, size, onPiece, options);
    });
}

KeywordVerdict CheckDescriptorForKeywords(int fd, std::string_view name, int64_t size,
                                          const KeywordMatcher& matcher,
                                          const ExtractionOptions& options,
                                          const PieceObserver& observe) {
    return Check(matcher, observe, [&](const TextPieceHandler& onPiece) {
        return ExtractTextFromDescriptorInPieces(fd, name, size, onPiece, options);
    });
}

}  // namespace dlp::doctotext
