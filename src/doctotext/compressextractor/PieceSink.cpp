/*
 * Keeps the piece sink in force as a per-thread pointer that scopes and pauses swap on
 * construction and put back on destruction, so they must end in reverse order on the thread that
 * made them.
 */
#include "doctotext/compressextractor/PieceSink.hpp"

namespace dlp::doctotext::compress {
namespace {

thread_local PieceSinkScope* current = nullptr;

}  // namespace

PieceSinkScope::PieceSinkScope(const PieceHandler& onPiece) : onPiece_(&onPiece), outer_(current) {
    current = this;
}

PieceSinkScope::~PieceSinkScope() {
    current = outer_;
}

PieceSinkPause::PieceSinkPause() : paused_(current) {
    current = nullptr;
}

PieceSinkPause::~PieceSinkPause() {
    current = paused_;
}

bool SendPiece(std::string_view piece) {
    PieceSinkScope* sink = current;
    if (!sink) return false;
    // An empty piece never reaches the handler, so it cannot stop the walk.
    if (!piece.empty() && !sink->stopped_ && !(*sink->onPiece_)(piece)) sink->stopped_ = true;
    return true;
}

bool PiecesStopped() {
    return current && current->stopped_;
}

bool SearchingPieces() {
    return current && !current->stopped_;
}

}  // namespace dlp::doctotext::compress
