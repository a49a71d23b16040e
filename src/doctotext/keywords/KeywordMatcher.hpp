#pragma once
// Multi-keyword search with the burn check's meaning: a text holds the first
// keyword, in list order, that occurs anywhere in it as a literal byte string; an
// empty keyword ends the list (it "occurs" everywhere but counts as no finding).
// One pass over the text whatever the number of keywords (an Aho-Corasick
// automaton), and the text may arrive in pieces: matches across the boundaries
// of pieces are found.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dlp::doctotext {

class KeywordMatcher {
  public:
    explicit KeywordMatcher(std::vector<std::string> keywords);

    size_t Size() const { return keywords_.size(); }
    const std::string& Keyword(size_t index) const { return keywords_[index]; }

    // Index of the keyword the whole text holds, if any.
    std::optional<size_t> FindFirst(std::string_view text) const;

  private:
    friend class KeywordScan;
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr uint32_t kMatchFlag = 0x80000000u;

    // Runs the automaton over bytes from state; lowers best to the smallest keyword
    // index seen. Returns the new state.
    uint32_t Run(uint32_t state, std::string_view bytes, uint32_t& best) const;
    uint32_t RunDense(uint32_t state, std::string_view bytes, uint32_t& best) const;
    uint32_t RunDenseSerial(uint32_t row, const unsigned char* p, const unsigned char* end,
                            uint32_t& best) const;
    static constexpr size_t kLanes = 4;
    static constexpr size_t kMinLaneBytes = 4096;
    uint32_t RunSparse(uint32_t state, std::string_view bytes, uint32_t& best) const;
    uint32_t SparseStep(uint32_t state, unsigned char byte) const;

    std::vector<std::string> keywords_;
    size_t active_ = 0;    // keywords before the first empty one
    size_t maxDepth_ = 0;  // longest keyword

    // Trie with failure links; children of each state sorted by byte.
    struct Edge {
        unsigned char byte;
        uint32_t to;
    };
    std::vector<uint32_t> edgeBegin_;  // per state, index into edges_ (size states + 1)
    std::vector<Edge> edges_;
    std::vector<uint32_t> fail_;
    std::vector<uint32_t>
        best_;  // per state: smallest keyword index ending here, via failure links

    // The full transition table over byte classes when it fits: entry =
    // next state * classes, with kMatchFlag when that state ends a keyword.
    bool dense_ = false;
    uint32_t classes_ = 0;
    uint8_t classOf_[256] = {};
    std::vector<uint32_t> table_;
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
    const KeywordMatcher& matcher_;
    uint32_t state_ = 0;
    uint32_t best_ = KeywordMatcher::kNone;
};

// The keyword the text holds, or the empty string.
std::string findSensitiveWord(std::string_view text, const std::vector<std::string>& keywords);

}  // namespace dlp::doctotext
