#pragma once
// Multi-keyword search with the burn check's meaning: a text holds the first
// keyword, in list order, that occurs anywhere in it as a literal byte string; an
// empty keyword ends the list (it "occurs" everywhere but counts as no finding).
// One pass over the text whatever the number of keywords, and the text may arrive
// in pieces: matches across the boundaries of pieces are found. Characters a reader
// does not see inside a word (a soft hyphen, a zero-width space, ...) are taken out
// of the text and the keywords first. The engine is
// Vectorscan's literal matcher where the library has it, and our own automaton
// otherwise.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doctotext/keywords/AhoCorasick.hpp"
#include "doctotext/keywords/LiteralDatabase.hpp"

namespace dlp::doctotext {

// Exact: the keyword's bytes. Folded: also written in another letter case or in
// compatibility forms (full-width letters and digits, ...): text and keywords are
// compared after Unicode NFKC normalisation and case folding.
enum class KeywordMatch { Exact, Folded };

class KeywordMatcher {
  public:
    enum class Engine { Fastest, Automaton };

    explicit KeywordMatcher(std::vector<std::string> keywords, Engine engine = Engine::Fastest);

    size_t Size() const { return keywords_.size(); }
    const std::string& Keyword(size_t index) const { return keywords_[index]; }
    // Whether the search runs on Vectorscan.
    bool UsesVectorscan() const { return literals_ != nullptr; }

    // Index of the keyword the whole text holds, if any.
    std::optional<size_t> FindFirst(std::string_view text) const;

  private:
    friend class KeywordScan;

    std::vector<std::string> keywords_;
    size_t active_ = 0;  // keywords before the first empty one
    std::unique_ptr<const LiteralDatabase> literals_;
    std::unique_ptr<const AhoCorasick> automaton_;  // when there is no database
};

// Search state over a text that arrives in pieces.
class KeywordScan {
  public:
    explicit KeywordScan(const KeywordMatcher& matcher);
    void Feed(std::string_view piece);
    // Nothing that comes later can change the answer (the first keyword was found,
    // or the list is empty).
    bool Settled() const { return best_ == 0 || matcher_.active_ == 0; }
    std::optional<size_t> Found() const;

  private:
    void Search(std::string_view text);

    const KeywordMatcher& matcher_;
    uint32_t best_ = AhoCorasick::kNone;
    std::string carry_;  // the end of the last piece, held back (Ignorables.hpp)
    std::variant<uint32_t, std::unique_ptr<LiteralStream>> state_;  // automaton state or stream
};

// The keyword the text holds, or the empty string.
std::string findSensitiveWord(std::string_view text, const std::vector<std::string>& keywords);

}  // namespace dlp::doctotext
