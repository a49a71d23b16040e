#pragma once
// Unicode NFKC compatibility normalisation with case folding (ICU's
// NFKC_Casefold), over a text that arrives in pieces: "ＳＥＣＲＥＴ" and "Secret"
// both become "secret", and invisible characters (soft hyphen, zero-width space,
// ...) go. A piece is folded up to its last normalisation boundary and the rest is
// held back for the next, so the folded text is the same wherever the text is cut.
//
// ASCII is lowercased and CJK ideographs are copied a vector at a time; characters
// whose fold does not depend on their neighbours (full-width forms, punctuation, ...)
// are folded from a table built from ICU once; ICU folds the runs of anything else.
// Bytes that are not UTF-8 are kept as they are, and the text after them is folded
// as usual.
#include <cstddef>
#include <string>
#include <string_view>

namespace dlp::doctotext {

class TextFolder {
  public:
    // Appends the folded text of the piece, held-back end of the piece before
    // first, up to the piece's last boundary.
    void Fold(std::string_view piece, std::string& out);

    // Appends what the held-back end folds to if the text ends here; the state is
    // kept, so more pieces may follow.
    void Finish(std::string& out) const;

    // Whether an end is held back (Finish appends something).
    bool Holding() const { return !held_.empty(); }

    // The folded form of a whole text.
    static std::string FoldWhole(std::string_view text);

    // A place at or before `at` (< text.size()) where the text may be cut and each
    // side folded on its own, as if the text began at 0.
    static size_t BoundaryAtOrBefore(std::string_view text, size_t at);

    // A run of characters none of which is a boundary is held back up to this
    // length; past it, the text is cut at a character (only text of hundreds of
    // combining marks in a row comes near).
    static constexpr size_t kMaxHeld = 1024;

  private:
    std::string held_;
};

}  // namespace dlp::doctotext
