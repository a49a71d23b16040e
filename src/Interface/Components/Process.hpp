#pragma once
// Runs a program found through PATH with an argument list (never a shell),
// collects its standard output and standard error together and waits for it.
#include <chrono>
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp {

struct ProcessOutput {
    std::string output;  // standard output and standard error, interleaved as written
};

// The longest a program may run before it is killed (SIGKILL) and the run fails.
inline constexpr std::chrono::milliseconds kProcessDeadline{10000};

// Fails with the start error, or with "exit status N" / "signal: N" when the program
// did not end with status 0, or with "timeout after N ms" when it outlived its
// deadline; the output collected so far is then in `partial`.
Result<ProcessOutput> RunProcess(const std::string& program, const std::vector<std::string>& args,
                                 std::string* partial = nullptr,
                                 std::chrono::milliseconds deadline = kProcessDeadline);

}  // namespace dlp
