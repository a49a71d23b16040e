/*
 * Sends text to a file descriptor with writev, or into the innermost live ConsoleCapture when
 * there is one. The mutex guards the capture pointer and the captured text, but is not held during
 * the real write. Captures are linked through outer_, so they must be destroyed in the reverse
 * order of their creation.
 */
#include "common/ConsoleLine.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace dlp {
namespace {

// Guards the current capture and what the captures hold.
std::mutex g_mu;
ConsoleCapture* g_capture = nullptr;

}  // namespace

struct ConsoleSink {
    static bool Write(int fd, std::string_view line, bool lineEnd = true);
};

bool ConsoleSink::Write(int fd, std::string_view line, bool lineEnd) {
    {
        std::lock_guard lk(g_mu);
        if (g_capture) {
            std::string& into = fd == STDERR_FILENO ? g_capture->err_ : g_capture->out_;
            into.append(line);
            if (lineEnd) into.push_back('\n');
            return true;
        }
    }
    // The line and its end in one call; a partial write (a full pipe, a signal) goes on
    // from where it stopped.
    iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>("\n"), 1}};
    iovec* p = parts;
    int left = lineEnd ? 2 : 1;
    while (left > 0) {
        const ssize_t n = ::writev(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t done = static_cast<size_t>(n);
        // Skips the parts written in full, then moves into the one cut short. For a 10-byte line
        // with 4 bytes written, the first part keeps its last 6 bytes; with 10 written, only the
        // line end is left.
        for (; left > 0 && done >= p->iov_len; ++p, --left) done -= p->iov_len;
        if (left > 0) {
            p->iov_base = static_cast<char*>(p->iov_base) + done;
            p->iov_len -= done;
        }
    }
    return true;
}

void WriteStdoutLine(std::string_view line) {
    ConsoleSink::Write(STDOUT_FILENO, line);
}
void WriteStderrLine(std::string_view line) {
    ConsoleSink::Write(STDERR_FILENO, line);
}
bool WriteStdout(std::string_view text) {
    return ConsoleSink::Write(STDOUT_FILENO, text, false);
}

ConsoleCapture::ConsoleCapture() {
    std::lock_guard lk(g_mu);
    outer_ = g_capture;
    g_capture = this;
}

ConsoleCapture::~ConsoleCapture() {
    std::lock_guard lk(g_mu);
    g_capture = outer_;
}

std::string ConsoleCapture::Stdout() const {
    // The copy is made under the lock, as other threads may still be appending.
    std::lock_guard lk(g_mu);
    return out_;
}

std::string ConsoleCapture::Stderr() const {
    std::lock_guard lk(g_mu);
    return err_;
}

}  // namespace dlp
