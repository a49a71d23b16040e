#include "doctotext/keywords/KeywordMatcher.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>

#include "common/UsableCores.hpp"
#include "doctotext/keywords/Ignorables.hpp"

namespace dlp::doctotext {
namespace {

// Folded text is searched a slice at a time, so that its buffer stays in the cache.
constexpr size_t kFoldedSlice = size_t{256} << 10;
// A piece this large is folded and searched in parts on several cores, as Vectorscan
// searches a large piece of exact text (LiteralDatabase.hpp).
constexpr size_t kFoldedPartsFrom = size_t{8} << 20;
constexpr unsigned kMaxFoldedParts = 4;

unsigned FoldedPartsFor(size_t size) {
    static const unsigned cores = dlp::UsableCores();
    if (size < kFoldedPartsFrom) return 1;
    return static_cast<unsigned>(
        std::min<size_t>({cores, kMaxFoldedParts, size / (kFoldedPartsFrom / 2)}));
}

void LowerTo(std::atomic<uint32_t>& best, uint32_t id) {
    uint32_t current = best.load(std::memory_order_relaxed);
    while (id < current && !best.compare_exchange_weak(current, id, std::memory_order_relaxed)) {
    }
}

// What a compiled engine's bytes begin with, then a digest of what it searches for.
constexpr std::string_view kCompiledMagic = "dlp-keywords-vectorscan-2\n";

// 64-bit FNV-1a. The bytes come from the process that made the matcher (a worker's
// parent), so the tag guards against handing over another list's engine, not against
// forgery; a cryptographic digest would load libcrypto into every worker for nothing.
class Fnv1a {
  public:
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
    }
    void Add(uint64_t n) { Add(&n, sizeof n); }
    uint64_t Value() const { return hash_; }

  private:
    uint64_t hash_ = 14695981039346656037ull;
};

// The tag of the keywords as searched (the first `active` of them, each with its
// length) and the way of matching.
std::string SearchedTag(const std::vector<std::string>& searched, size_t active,
                        KeywordMatch match) {
    Fnv1a digest;
    digest.Add(match == KeywordMatch::Folded ? 1 : 0);
    digest.Add(active);
    for (size_t i = 0; i < active; ++i) {
        digest.Add(searched[i].size());
        digest.Add(searched[i].data(), searched[i].size());
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest.Value()));
    return std::string(kCompiledMagic) + hex + "\n";
}

}  // namespace

KeywordMatcher::KeywordMatcher(std::vector<std::string> keywords, KeywordMatch match, Engine engine)
    : KeywordMatcher(std::move(keywords), match, engine, {}) {}

KeywordMatcher::KeywordMatcher(std::vector<std::string> keywords, KeywordMatch match,
                               std::string_view compiled)
    : KeywordMatcher(std::move(keywords), match, Engine::Fastest, compiled) {}

KeywordMatcher::KeywordMatcher(std::vector<std::string> keywords, KeywordMatch match, Engine engine,
                               std::string_view compiled)
    : keywords_(std::move(keywords)), match_(match) {
    active_ = static_cast<size_t>(
        std::find_if(keywords_.begin(), keywords_.end(), [](const auto& k) { return k.empty(); }) -
        keywords_.begin());
    // The text is searched folded, when it is, and without its ignorable characters:
    // so are the keywords (one that would be left empty stays as it is).
    std::vector<std::string> searched = keywords_;
    for (std::string& k : searched) {
        if (match_ == KeywordMatch::Folded) {
            std::string folded = TextFolder::FoldWhole(k);
            if (!folded.empty()) k = std::move(folded);
        }
        if (FindIgnorable(k) == std::string::npos) continue;
        std::string without;
        AppendWithoutIgnorables(k, without);
        if (!without.empty()) k = std::move(without);
    }
    for (size_t i = 0; i < active_; ++i) longest_ = std::max(longest_, searched[i].size());
    if (engine == Engine::Fastest && active_ > 0) {
        tag_ = SearchedTag(searched, active_, match_);
        // Bytes of another list, another way of matching or no database at all are not used.
        if (!tag_.empty() && compiled.starts_with(tag_))
            literals_ =
                LiteralDatabase::Deserialize(compiled.substr(tag_.size()), searched, active_);
        if (!literals_) literals_ = LiteralDatabase::Compile(searched, active_);
    }
    if (!literals_) automaton_ = std::make_unique<const AhoCorasick>(searched, active_);
}

std::string KeywordMatcher::Compiled() const {
    if (!literals_ || tag_.empty()) return {};
    std::string database = literals_->Serialize();
    return database.empty() ? std::string() : tag_ + database;
}

std::optional<size_t> KeywordMatcher::FindFirst(std::string_view text) const {
    KeywordScan scan(*this);
    scan.Feed(text);
    return scan.Found();
}

KeywordScan::KeywordScan(const KeywordMatcher& matcher)
    : KeywordScan(matcher, matcher.match_ == KeywordMatch::Folded) {}

KeywordScan::KeywordScan(const KeywordMatcher& matcher, bool folding) : matcher_(matcher) {
    if (matcher_.literals_) state_ = std::make_unique<LiteralStream>(*matcher_.literals_);
    if (folding) folder_ = std::make_unique<TextFolder>();
}

void KeywordScan::Feed(std::string_view piece) {
    if (Settled()) return;
    if (!folder_) return FeedSearched(piece);
    const unsigned parts = FoldedPartsFor(piece.size());
    if (parts > 1) return FeedFoldedInParts(piece, parts);
    FoldAndSearch(piece, *folder_, nullptr);
}

void KeywordScan::FoldAndSearch(std::string_view text, TextFolder& folder,
                                std::atomic<uint32_t>* shared) {
    while (!text.empty() && !Settled() &&
           !(shared && shared->load(std::memory_order_relaxed) == 0)) {
        const std::string_view slice = text.substr(0, kFoldedSlice);
        text.remove_prefix(slice.size());
        folded_.clear();
        folder.Fold(slice, folded_);
        SearchFolded(folded_);
        if (shared) LowerTo(*shared, best_);
    }
}

void KeywordScan::SearchFolded(std::string_view folded) {
    FeedSearched(folded);
    const size_t keep = Overlap();
    if (folded.size() >= keep) {
        recent_.assign(folded.substr(folded.size() - keep));
    } else {
        recent_.append(folded);
        if (recent_.size() > keep) recent_.erase(0, recent_.size() - keep);
    }
}

size_t KeywordScan::Overlap() const {
    return std::max(matcher_.longest_, kLongestIgnorable) - 1;
}

std::string KeywordScan::FoldedBefore(std::string_view piece, size_t at) const {
    const size_t keep = Overlap();
    for (size_t window = 4 * keep + 64;; window *= 2) {
        std::string folded;
        if (window >= at) {
            // Back to the piece's start: the text before it counts too.
            TextFolder folder = *folder_;
            folded = recent_;
            folder.Fold(piece.substr(0, at), folded);
            folder.Finish(folded);
        } else {
            const size_t from = TextFolder::BoundaryAtOrBefore(piece, at - window);
            folded = TextFolder::FoldWhole(piece.substr(from, at - from));
            if (folded.size() < keep) continue;
        }
        return folded.substr(folded.size() - std::min(keep, folded.size()));
    }
}

void KeywordScan::FeedFoldedInParts(std::string_view piece, unsigned parts) {
    // Each part begins at a boundary near its share of the piece, so that it folds on
    // its own. The first part goes on with this scan and its folder; each later part runs a
    // scan and a folder of its own, the scan first fed the folded text just before the
    // part (a keyword that begins there ends in the part). A part that is not the
    // last ends at a boundary: what its folder holds back is folded as an end.
    std::vector<size_t> starts(parts + 1, 0);
    starts[parts] = piece.size();
    for (unsigned i = 1; i < parts; ++i) {
        starts[i] = TextFolder::BoundaryAtOrBefore(piece, piece.size() / parts * i);
        if (starts[i] <= starts[i - 1]) return FoldAndSearch(piece, *folder_, nullptr);
    }
    std::vector<std::unique_ptr<KeywordScan>> scans(parts);
    std::vector<TextFolder> folders(parts);
    for (unsigned i = 1; i < parts; ++i) {
        scans[i].reset(new KeywordScan(matcher_, false));
        scans[i]->SearchFolded(FoldedBefore(piece, starts[i]));
    }
    std::atomic<uint32_t> shared{best_};
    auto part = [&](unsigned i) {
        KeywordScan& scan = i == 0 ? *this : *scans[i];
        TextFolder& folder = i == 0 ? *folder_ : folders[i];
        scan.FoldAndSearch(piece.substr(starts[i], starts[i + 1] - starts[i]), folder, &shared);
        if (i + 1 < parts && shared.load() != 0) {
            std::string end;
            folder.Finish(end);
            scan.SearchFolded(end);
        }
        LowerTo(shared, scan.best_);
    };
    std::vector<std::jthread> helpers;
    unsigned started = 1;
    try {
        for (; started < parts; ++started) helpers.emplace_back(part, started);
    } catch (const std::system_error&) {
        // No thread to be had: the parts left are folded here.
    }
    part(0);
    for (unsigned i = started; i < parts; ++i) part(i);
    helpers.clear();  // joins
    best_ = shared.load();
    if (Settled()) return;
    // This scan has searched the first part only: it starts again from the folded end of the
    // piece, the history the next piece needs, and the last part's folder goes on.
    *folder_ = std::move(folders[parts - 1]);
    if (matcher_.literals_)
        state_ = std::make_unique<LiteralStream>(*matcher_.literals_);
    else
        state_ = uint32_t{0};
    carry_.clear();
    recent_.clear();
    SearchFolded(scans[parts - 1]->recent_);
}

void KeywordScan::FeedSearched(std::string_view piece) {
    // The bytes held back from the piece before, which may begin an ignorable
    // character, go first; the end of this piece may be held back in turn.
    std::string joined;
    if (!carry_.empty()) {
        joined = std::move(carry_);
        carry_.clear();
        joined.append(piece);
        piece = joined;
    }
    const size_t held = IgnorablePrefixAtEnd(piece);
    carry_.assign(piece.substr(piece.size() - held));
    piece.remove_suffix(held);
    // Vectorscan's scan tells whether the piece holds an ignorable character; the
    // automaton is told by a pass of its own.
    if (auto* stream = std::get_if<std::unique_ptr<LiteralStream>>(&state_)) {
        if ((*stream)->Feed(piece, best_)) return;
    } else if (FindIgnorable(piece) == std::string_view::npos) {
        state_ = matcher_.automaton_->Run(std::get<uint32_t>(state_), piece, best_);
        return;
    }
    std::string without;
    AppendWithoutIgnorables(piece, without);
    Search(without);
}

void KeywordScan::Search(std::string_view text) {
    if (auto* stream = std::get_if<std::unique_ptr<LiteralStream>>(&state_))
        (*stream)->Feed(text, best_);
    else
        state_ = matcher_.automaton_->Run(std::get<uint32_t>(state_), text, best_);
}

std::optional<size_t> KeywordScan::Found() const {
    uint32_t best = best_;
    // Folded, the end of the text is still held back: it is folded as the end and
    // searched with the bytes before it, apart from this scan (a keyword wholly
    // among those bytes was found already).
    if (folder_ && folder_->Holding() && !Settled()) {
        std::string end = recent_;
        folder_->Finish(end);
        KeywordScan last(matcher_, false);
        last.FeedSearched(end);
        best = std::min(best, last.best_);
    }
    if (best == AhoCorasick::kNone) return std::nullopt;
    return best;
}

std::string findSensitiveWord(std::string_view text, const std::vector<std::string>& keywords) {
    const KeywordMatcher matcher(keywords);
    const auto hit = matcher.FindFirst(text);
    return hit ? matcher.Keyword(*hit) : std::string();
}

}  // namespace dlp::doctotext
