#pragma once
// Line-by-line reading of a file descriptor with a bound on the line length, so that
// no input can make the reader hold more than one bounded buffer.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp {

inline constexpr size_t kMaxLineLength = 64 * 1024;

class LineReader {
  public:
    // name appears in read errors ("read <name>: ..."); the descriptor is not owned.
    LineReader(int fd, std::string name, size_t maxLine = kMaxLineLength);
    // The lines of a text already read whole, under the same rules.
    LineReader(std::string text, std::string name, size_t maxLine = kMaxLineLength);

    // The next line without its "\n" (a last line without one is returned too);
    // nullopt at the end; an error for a read failure or a line longer than maxLine.
    // The view stays valid until the next call.
    Result<std::optional<std::string_view>> Next();

  private:
    int fd_;
    std::string name_;
    size_t maxLine_;
    std::string buf_;
    size_t start_ = 0;  // first byte of the unread part of buf_
    bool eof_ = false;
};

}  // namespace dlp
