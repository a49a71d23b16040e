#pragma once
// Streaming of the plain archive walks. While a PieceSinkScope is in force on a
// thread, the plain walks of every nesting level hand each member's text to it as
// soon as the member is extracted, instead of joining the texts into their result,
// and read no further member once it answered false. In order, the pieces are
// exactly the text the walks would otherwise return; memory holds one member at a
// time instead of the whole archive's text.
#include <functional>
#include <string_view>

namespace dlp::doctotext::compress {

// Answers false to stop the walk.
using PieceHandler = std::function<bool(std::string_view piece)>;

class PieceSinkScope {
  public:
    // onPiece must outlive the scope.
    explicit PieceSinkScope(const PieceHandler& onPiece);
    ~PieceSinkScope();
    PieceSinkScope(const PieceSinkScope&) = delete;
    PieceSinkScope& operator=(const PieceSinkScope&) = delete;

    // The handler answered false.
    bool Stopped() const { return stopped_; }

  private:
    friend bool SendPiece(std::string_view);
    friend class PieceSinkPause;
    friend bool PiecesStopped();
    friend bool SearchingPieces();
    const PieceHandler* onPiece_;
    bool stopped_ = false;
    PieceSinkScope* outer_;
};

// Hides the sink from what runs inside (document extractors, which must return
// their text whole), restoring it afterwards.
class PieceSinkPause {
  public:
    PieceSinkPause();
    ~PieceSinkPause();
    PieceSinkPause(const PieceSinkPause&) = delete;
    PieceSinkPause& operator=(const PieceSinkPause&) = delete;

  private:
    PieceSinkScope* paused_;
};

// Hands a non-empty piece to the sink in force. False when no sink is in force:
// the caller keeps the text itself. After a stop, pieces are dropped.
bool SendPiece(std::string_view piece);

// True once the sink in force asked to stop: walkers read no further members.
bool PiecesStopped();

// True while a sink is in force that has not asked to stop (a keyword check that
// is still searching): what only a check needs is worth making.
bool SearchingPieces();

// The debug line of a keyword check that searches the bytes of input its reader
// refused (a JSON or XML document it could not parse), followed by the name.
inline constexpr std::string_view kRefusedSearchedRaw =
    "Reader refused the content; its bytes are searched as they are:";

}  // namespace dlp::doctotext::compress
