#pragma once
// What the workers write on their standard output and error (the library's debug
// lines, a worker's last words), carried through pipes to this process's own. A worker
// may write no file (its RLIMIT_FSIZE is 0), so it is never handed this process's
// standard output itself, which may well be a file.
#include <thread>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp::isolation {

class OutputRelay {
  public:
    // The pipes and the thread that copies from them: what workers write on their
    // standard output to outTo, on their standard error to errTo.
    static Result<std::unique_ptr<OutputRelay>> Start(int outTo = 1, int errTo = 2);
    // Copies what is left, then ends the thread.
    ~OutputRelay();
    OutputRelay(const OutputRelay&) = delete;
    OutputRelay& operator=(const OutputRelay&) = delete;

    // The write ends a worker gets as its descriptors 1 and 2.
    int Stdout() const { return outWrite_.get(); }
    int Stderr() const { return errWrite_.get(); }

  private:
    OutputRelay() = default;
    void Run();

    UniqueFd outRead_, outWrite_, errRead_, errWrite_, stop_;
    int outTo_ = 1, errTo_ = 2;
    std::thread thread_;
};

}  // namespace dlp::isolation
