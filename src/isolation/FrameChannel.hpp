#pragma once
// Frames over one end of a Unix stream socket pair: a 4-byte length, then the frame,
// and at most one open descriptor carried beside the frame (SCM_RIGHTS). A receiver
// sets a bound on the frame's size and, where the peer is not trusted, a deadline for
// the whole frame; descriptors it did not ask for are closed at once.
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp::isolation {

struct Frame {
    std::string bytes;
    UniqueFd fd;  // the descriptor that came with it, if any
};

using Clock = std::chrono::steady_clock;

class FrameChannel {
  public:
    FrameChannel() = default;
    explicit FrameChannel(UniqueFd socket) : socket_(std::move(socket)) {}

    int Fd() const { return socket_.get(); }
    explicit operator bool() const { return static_cast<bool>(socket_); }

    // Sends the frame whole (a frame the peer shut down before reading is an error),
    // with fd beside it when fd >= 0. A peer that does not read it by the deadline is an
    // error too (ETIMEDOUT).
    Status Send(std::string_view frame, int fd = -1,
                Clock::time_point deadline = Clock::time_point::max());

    // The next frame. An orderly end of the stream before a frame begins is the error
    // with code 0 and message "end of stream"; a frame longer than maxBytes, or one
    // not complete by the deadline, is an error too. acceptFd: a descriptor may come
    // with the frame (otherwise one that comes is closed).
    Result<Frame> Receive(size_t maxBytes, Clock::time_point deadline = Clock::time_point::max(),
                          bool acceptFd = false);

  private:
    // Waits until the socket is readable (or writable) or the deadline passes.
    Status WaitReadable(Clock::time_point deadline) { return Wait(POLLIN, deadline); }
    Status Wait(short events, Clock::time_point deadline);
    UniqueFd socket_;
};

inline constexpr std::string_view kEndOfStream = "end of stream";
inline bool IsEndOfStream(const Error& e) {
    return e.code == 0 && e.message == kEndOfStream;
}

// A connected pair of stream sockets, close-on-exec.
Result<std::pair<UniqueFd, UniqueFd>> SocketPair();

}  // namespace dlp::isolation
