/*
 * Puts the line and its LF in one buffer, then loops over write to resume after a short count or
 * EINTR; other errors end it quietly.
 */
#include "common/StdoutLine.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace dlp {

void WriteStdoutLine(std::string_view line) {
    std::string out(line);
    out.push_back('\n');
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace dlp
