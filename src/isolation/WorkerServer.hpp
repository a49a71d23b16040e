#pragma once
// The worker's side of the socket: once confined, it says it is ready, then checks
// each file it is handed (identification, extraction and the keyword search, all
// here) and answers the verdict. It reads frames while a file is being checked, so
// that a cancellation stops the file at once; it ends the process as soon as the
// daemon closes the socket or ends, whatever file is being checked.
#include <string>

#include "isolation/FrameChannel.hpp"

namespace dlp::isolation {

// Serves until the end of the stream (the process then exits with 0) or a broken one
// (1). confinement: what the
// ready frame reports.
int ServeChecks(FrameChannel& channel, const std::string& confinement);

}  // namespace dlp::isolation
