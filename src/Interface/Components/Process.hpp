#pragma once
// Runs a program found through PATH with an argument list (never a shell),
// collects its standard output and standard error together and waits for it.
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp {

struct ProcessOutput {
    std::string output;  // standard output and standard error, interleaved as written
};

// Fails with the start error, or with "exit status N" / "signal: N" when the program
// did not end with status 0; the output collected so far is then in `partial`.
Result<ProcessOutput> RunProcess(const std::string& program, const std::vector<std::string>& args,
                                 std::string* partial = nullptr);

}  // namespace dlp
