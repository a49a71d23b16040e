#pragma once
// Multi-keyword search with the burn check's meaning: a text holds the first
// keyword, in list order, that occurs anywhere in it as a literal byte string; an
// empty keyword ends the list (it "occurs" everywhere but counts as no finding).
// One pass over the text whatever the number of keywords, and the text may arrive
// in pieces: matches across the boundaries of pieces are found. Characters a reader
// does not see inside a word (a soft hyphen, a zero-width space, ...) are taken out
// of the text and the keywords first. The engine is
// Vectorscan's literal matcher where the library has it, and our own automaton
// otherwise. Folded matching searches the folded text (TextFolder.hpp) for the
// folded keywords; the answer still names the keyword as it was written.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doctotext/keywords/AhoCorasick.hpp"
#include "doctotext/keywords/LiteralDatabase.hpp"
#include "doctotext/keywords/TextFolder.hpp"

namespace dlp::doctotext {

// Exact: the keyword's bytes. Folded: also written in another letter case or in
// compatibility forms (full-width letters and digits, ...): text and keywords are
// compared after Unicode NFKC normalisation and case folding.
enum class KeywordMatch { Exact, Folded };

class KeywordMatcher {
  public:
    enum class Engine { Fastest, Automaton };

    explicit KeywordMatcher(std::vector<std::string> keywords,
                            KeywordMatch match = KeywordMatch::Exact,
                            Engine engine = Engine::Fastest);
    KeywordMatcher(std::vector<std::string> keywords, Engine engine)
        : KeywordMatcher(std::move(keywords), KeywordMatch::Exact, engine) {}
    // The same matcher, spared the compilation where `compiled` is what Compiled() gave for
    // these keywords and this way of matching and this Vectorscan and processor can run it;
    // any other bytes are not used (the keywords are compiled).
    KeywordMatcher(std::vector<std::string> keywords, KeywordMatch match,
                   std::string_view compiled);

    KeywordMatch Match() const { return match_; }
    size_t Size() const { return keywords_.size(); }
    const std::string& Keyword(size_t index) const { return keywords_[index]; }
    const std::vector<std::string>& Keywords() const { return keywords_; }
    // Whether the search runs on Vectorscan.
    bool UsesVectorscan() const { return literals_ != nullptr; }
    // The compiled engine as bytes, for another process of this machine that makes a
    // matcher of the same keywords (the constructor above): a tag of the keywords as
    // searched and the way of matching, then Vectorscan's serialised database. Empty
    // without Vectorscan.
    std::string Compiled() const;

    // Index of the keyword the whole text holds, if any.
    std::optional<size_t> FindFirst(std::string_view text) const;

  private:
    friend class KeywordScan;

    KeywordMatcher(std::vector<std::string> keywords, KeywordMatch match, Engine engine,
                   std::string_view compiled);

    std::vector<std::string> keywords_;
    KeywordMatch match_;
    size_t active_ = 0;   // keywords before the first empty one
    size_t longest_ = 0;  // bytes of the longest keyword searched for, as searched
    std::unique_ptr<const LiteralDatabase> literals_;
    std::unique_ptr<const AhoCorasick> automaton_;  // when there is no database
    std::string tag_;  // what Compiled() starts with: of the keywords as searched
};

// Search state over a text that arrives in pieces.
class KeywordScan {
  public:
    explicit KeywordScan(const KeywordMatcher& matcher);
    void Feed(std::string_view piece);
    // Nothing that comes later can change the answer (the first keyword was found,
    // or the list is empty).
    bool Settled() const { return best_ == 0 || matcher_.active_ == 0; }
    // The answer if the text ends here; more pieces may still be fed.
    std::optional<size_t> Found() const;

  private:
    KeywordScan(const KeywordMatcher& matcher, bool folding);
    // Searches text as it is (folded already, when folding).
    void FeedSearched(std::string_view piece);
    void Search(std::string_view text);
    // Folding: folds the text with the folder and searches it, until the answer is
    // settled here or shared (by the parts of one piece) is 0.
    void FoldAndSearch(std::string_view text, TextFolder& folder, std::atomic<uint32_t>* shared);
    void FeedFoldedInParts(std::string_view piece, unsigned parts);
    void SearchFolded(std::string_view folded);
    // The last bytes of the folded text before piece[at], which a keyword ending after
    // it may begin in.
    std::string FoldedBefore(std::string_view piece, size_t at) const;
    size_t Overlap() const;

    const KeywordMatcher& matcher_;
    uint32_t best_ = AhoCorasick::kNone;
    std::string carry_;  // the end of the last piece, held back (Ignorables.hpp)
    std::variant<uint32_t, std::unique_ptr<LiteralStream>> state_;  // automaton state or stream
    // Folded matching: the folder (it holds back the end of the text, which the
    // next piece may still change), its output, and the last bytes searched, with
    // which Found searches the held-back end as the text's end (Overlap() of them).
    std::unique_ptr<TextFolder> folder_;
    std::string folded_;
    std::string recent_;
};

// The keyword the text holds, or the empty string.
std::string findSensitiveWord(std::string_view text, const std::vector<std::string>& keywords);

}  // namespace dlp::doctotext
