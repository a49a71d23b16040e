#include "doctotext/keywords/KeywordMatcher.hpp"

#include <algorithm>

#include "doctotext/keywords/Ignorables.hpp"

namespace dlp::doctotext {

KeywordMatcher::KeywordMatcher(std::vector<std::string> keywords, Engine engine)
    : keywords_(std::move(keywords)) {
    active_ = static_cast<size_t>(
        std::find_if(keywords_.begin(), keywords_.end(), [](const auto& k) { return k.empty(); }) -
        keywords_.begin());
    // The text is searched without its ignorable characters: so are the keywords
    // (one made of nothing else stays as it is).
    std::vector<std::string> searched = keywords_;
    for (std::string& k : searched) {
        if (FindIgnorable(k) == std::string::npos) continue;
        std::string without;
        AppendWithoutIgnorables(k, without);
        if (!without.empty()) k = std::move(without);
    }
    if (engine == Engine::Fastest) literals_ = LiteralDatabase::Compile(searched, active_);
    if (!literals_) automaton_ = std::make_unique<const AhoCorasick>(searched, active_);
}

std::optional<size_t> KeywordMatcher::FindFirst(std::string_view text) const {
    KeywordScan scan(*this);
    scan.Feed(text);
    return scan.Found();
}

KeywordScan::KeywordScan(const KeywordMatcher& matcher) : matcher_(matcher) {
    if (matcher_.literals_) state_ = std::make_unique<LiteralStream>(*matcher_.literals_);
}

void KeywordScan::Feed(std::string_view piece) {
    if (Settled()) return;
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
    if (best_ == AhoCorasick::kNone) return std::nullopt;
    return best_;
}

std::string findSensitiveWord(std::string_view text, const std::vector<std::string>& keywords) {
    const KeywordMatcher matcher(keywords);
    const auto hit = matcher.FindFirst(text);
    return hit ? matcher.Keyword(*hit) : std::string();
}

}  // namespace dlp::doctotext
