#pragma once
// The keyword engine of our own: an Aho-Corasick automaton over the keywords'
// bytes, run as a full transition table over byte classes when that fits and on
// the sparse trie otherwise. A search carries its state from piece to piece, so
// matches across the boundaries of pieces are found.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlp::doctotext {

class AhoCorasick {
  public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // The first `active` keywords (none of them empty).
    AhoCorasick(const std::vector<std::string>& keywords, size_t active);

    // Runs the automaton over bytes from state (0 at the start of a text); lowers
    // best to the smallest keyword index seen and stops once it is 0. Returns the
    // new state.
    uint32_t Run(uint32_t state, std::string_view bytes, uint32_t& best) const;

  private:
    static constexpr uint32_t kMatchFlag = 0x80000000u;

    uint32_t RunDense(uint32_t state, std::string_view bytes, uint32_t& best) const;
    uint32_t RunDenseSerial(uint32_t row, const unsigned char* p, const unsigned char* end,
                            uint32_t& best) const;
    static constexpr size_t kLanes = 4;
    static constexpr size_t kMinLaneBytes = 4096;
    uint32_t RunSparse(uint32_t state, std::string_view bytes, uint32_t& best) const;
    uint32_t SparseStep(uint32_t state, unsigned char byte) const;

    size_t active_ = 0;    // keywords searched for (those before the first empty one)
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

}  // namespace dlp::doctotext
