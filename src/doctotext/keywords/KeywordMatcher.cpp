#include "doctotext/keywords/KeywordMatcher.hpp"

#include <algorithm>

namespace dlp::doctotext {

KeywordMatcher::KeywordMatcher(std::vector<std::string> keywords, Engine engine)
    : keywords_(std::move(keywords)) {
    active_ = static_cast<size_t>(
        std::find_if(keywords_.begin(), keywords_.end(), [](const auto& k) { return k.empty(); }) -
        keywords_.begin());
    if (engine == Engine::Fastest) literals_ = LiteralDatabase::Compile(keywords_, active_);
    if (!literals_) automaton_ = std::make_unique<const AhoCorasick>(keywords_, active_);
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
    if (auto* stream = std::get_if<std::unique_ptr<LiteralStream>>(&state_))
        (*stream)->Feed(piece, best_);
    else
        state_ = matcher_.automaton_->Run(std::get<uint32_t>(state_), piece, best_);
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
