/*
 * Copies what arrives on two pipes to two given descriptors from a background thread. Start
 * creates the pipes, an eventfd and the thread; Run polls the three and drains the pipes that are
 * ready; the destructor signals the eventfd and joins.
 */
#include "isolation/OutputRelay.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace dlp::isolation {
namespace {

// Writes all of data to fd, as far as fd takes it.
void WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        // On an error the rest of this piece is dropped, while Run goes on emptying the pipe so
        // that its writers do not stall on a full one.
        if (w <= 0) return;
        data += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace

Result<std::unique_ptr<OutputRelay>> OutputRelay::Start(int outTo, int errTo) {
    std::unique_ptr<OutputRelay> r(new OutputRelay);
    r->outTo_ = outTo;
    r->errTo_ = errTo;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return Fail(Error::FromErrno(errno, "pipe", "worker output"));
    r->outRead_.reset(out[0]);
    r->outWrite_.reset(out[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) return Fail(Error::FromErrno(errno, "pipe", "worker output"));
    r->errRead_.reset(err[0]);
    r->errWrite_.reset(err[1]);
    r->stop_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!r->stop_) return Fail(Error::FromErrno(errno, "eventfd", "worker output"));
    // Reads never block: the thread waits in poll, and drains what is there at the end.
    ::fcntl(r->outRead_.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(r->errRead_.get(), F_SETFL, O_NONBLOCK);
    // Started last, since Run uses the descriptors set above. The plain pointer stays valid: the
    // object keeps its heap address when the unique_ptr moves, and the destructor joins before the
    // members go.
    r->thread_ = std::thread([p = r.get()] { p->Run(); });
    return r;
}

OutputRelay::~OutputRelay() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_.get(), &one, sizeof one);
    // Start can fail before the thread exists, and the unique_ptr then runs this destructor with
    // nothing to join.
    if (thread_.joinable()) thread_.join();
}

void OutputRelay::Run() {
    char buf[64 << 10];
    const auto drain = [&](int from, int to) {
        for (;;) {
            const ssize_t n = ::read(from, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            WriteAll(to, buf, static_cast<size_t>(n));
        }
    };
    for (;;) {
        pollfd p[3] = {
            {outRead_.get(), POLLIN, 0}, {errRead_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(p, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[0].revents) drain(outRead_.get(), outTo_);
        if (p[1].revents) drain(errRead_.get(), errTo_);
        if (p[2].revents) {
            // Output may have arrived after the checks above, so both pipes are emptied once more
            // before the thread ends.
            drain(outRead_.get(), outTo_);
            drain(errRead_.get(), errTo_);
            return;
        }
    }
}

}  // namespace dlp::isolation
