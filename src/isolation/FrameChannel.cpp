/*
 * Sends and receives length-prefixed frames on a stream socket, which keeps no message boundaries
 * of its own. Send and Receive use non-blocking calls and do their waiting in Wait, so one
 * absolute deadline covers all the partial transfers of a frame. After an error in the middle of a
 * frame the two ends no longer agree on where the next one starts, so the channel cannot carry
 * further frames.
 */
#include "isolation/FrameChannel.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace dlp::isolation {
namespace {

constexpr size_t kHeaderBytes = 4;

}  // namespace

Status FrameChannel::Send(std::string_view frame, int fd, Clock::time_point deadline) {
    char header[kHeaderBytes];
    const auto n = static_cast<uint32_t>(frame.size());
    // Lowest byte first: a frame of 300 bytes (0x12C) gets the header 2C 01 00 00. Receive puts it
    // together in the same order.
    for (size_t i = 0; i < kHeaderBytes; ++i) header[i] = static_cast<char>(n >> (8 * i));
    if (frame.size() > UINT32_MAX) return Fail("frame too large");

    // The header goes with the descriptor; the frame follows in as many writes as it takes.
    iovec iov[2] = {{header, kHeaderBytes}, {const_cast<char*>(frame.data()), frame.size()}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = 2;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (fd >= 0) {
        std::memset(control, 0, sizeof control);
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    // The total is at least the 4 header bytes, so an empty frame is still sent, and so is a
    // descriptor beside it.
    size_t total = kHeaderBytes + frame.size(), sent = 0;
    while (sent < total) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
        // the process.
        const ssize_t w = ::sendmsg(socket_.get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                if (auto room = Wait(POLLOUT, deadline); !room) return room;
                continue;
            }
            return Fail(Error::FromErrno(errno, "send", "frame"));
        }
        sent += static_cast<size_t>(w);
        msg.msg_control = nullptr;  // the descriptor went with the first bytes
        msg.msg_controllen = 0;
        // Advance the two pieces past what was written.
        size_t skip = static_cast<size_t>(w);
        // With a 10-byte frame and 6 bytes written, the header takes 4 of the 6 and the frame 2,
        // which leaves 0 and 8 bytes to send.
        for (size_t i = 0; i < 2; ++i) {
            const size_t take = std::min(skip, iov[i].iov_len);
            iov[i].iov_base = static_cast<char*>(iov[i].iov_base) + take;
            iov[i].iov_len -= take;
            skip -= take;
        }
        if (iov[0].iov_len == 0) {
            msg.msg_iov = &iov[1];
            msg.msg_iovlen = 1;
        }
    }
    return {};
}

Status FrameChannel::Wait(short events, Clock::time_point deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            // Rounded up, so that 0.3 ms left becomes a wait of 1 ms and not a timeout before the
            // deadline. The time left is worked out anew on each pass, so an interrupted poll does
            // not extend it.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return Fail("timed out", ETIMEDOUT);
            timeout = static_cast<int>(std::min<long long>(left, INT32_MAX));
        }
        pollfd p{socket_.get(), events, 0};
        const int r = ::poll(&p, 1, timeout);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Fail(Error::FromErrno(errno, "poll", "frame"));
        if (r == 0) return Fail("timed out", ETIMEDOUT);
        // A hang-up or socket error also counts as ready; the send or receive that follows reports
        // it.
        return {};
    }
}

Result<Frame> FrameChannel::Receive(size_t maxBytes, Clock::time_point deadline, bool acceptFd) {
    Frame out;
    char header[kHeaderBytes];
    size_t got = 0;
    // The header, and the descriptor that comes with it.
    while (got < kHeaderBytes) {
        if (auto ready = WaitReadable(deadline); !ready) return Fail(ready.error());
        // Asks for the rest of the header only, so no byte of the frame itself is taken here.
        iovec iov{header + got, kHeaderBytes - got};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t r = ::recvmsg(socket_.get(), &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Fail(Error::FromErrno(errno, "receive", "frame"));
        }
        // Goes before the checks for truncation and end of stream, so that each descriptor that
        // did arrive is either owned by out or closed when those return early.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // The length covers the control header too: two descriptors leave 8 bytes after it,
            // and 8 / 4 = 2.
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (acceptFd && !out.fd)
                    out.fd.reset(fd);
                else
                    ::close(fd);
            }
        }
        if (msg.msg_flags & MSG_CTRUNC) return Fail("receive frame: descriptors cut off");
        if (r == 0) {
            if (got == 0) return Fail(std::string(kEndOfStream));
            return Fail("receive frame: the stream ended inside a frame");
        }
        got += static_cast<size_t>(r);
    }
    uint32_t n = 0;
    for (int i = kHeaderBytes - 1; i >= 0; --i)
        n = (n << 8) | static_cast<uint8_t>(header[static_cast<size_t>(i)]);
    // Checked before the resize, so the peer's number cannot make this side allocate more than
    // maxBytes.
    if (n > maxBytes) return Fail("receive frame: " + std::to_string(n) + " bytes is too long");
    out.bytes.resize(n);
    got = 0;
    // A length of 0 skips the loop and gives an empty frame. A short read only moves got forward.
    while (got < n) {
        if (auto ready = WaitReadable(deadline); !ready) return Fail(ready.error());
        const ssize_t r = ::recv(socket_.get(), out.bytes.data() + got, n - got, MSG_DONTWAIT);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Fail(Error::FromErrno(errno, "receive", "frame"));
        }
        if (r == 0) return Fail("receive frame: the stream ended inside a frame");
        got += static_cast<size_t>(r);
    }
    return out;
}

Result<std::pair<UniqueFd, UniqueFd>> SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return Fail(Error::FromErrno(errno, "socketpair", "worker"));
    return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace dlp::isolation
