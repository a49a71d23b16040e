#pragma once
// The process's one way to print a line on standard output or standard error: the
// whole line goes out in a single write, so that lines printed by concurrent threads
// never interleave. Tests read what is printed through a ConsoleCapture.
#include <string>
#include <string_view>

namespace dlp {

// Write line + LF; a failed write is dropped (the stream may be closed).
void WriteStdoutLine(std::string_view line);
void WriteStderrLine(std::string_view line);

// Writes text to standard output as it is (no line end added); false when the
// write failed.
bool WriteStdout(std::string_view text);

// A test hook: while one is alive, printed lines are kept in it instead of being
// written. Captures nest; the innermost one receives the lines.
class ConsoleCapture {
  public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // What was printed so far on each stream, line ends included.
    std::string Stdout() const;
    std::string Stderr() const;

  private:
    friend struct ConsoleSink;  // the writer, in ConsoleLine.cpp
    ConsoleCapture* outer_;
    std::string out_, err_;
};

}  // namespace dlp
